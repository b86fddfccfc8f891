/*
 * Turns an accelerator text into a modifier mask plus one canonical key name, and writes such a
 * pair back in a fixed order. parse_accelerator splits the text at the plus signs, asks
 * modifier_of about each part first and key_of second, and gives up at the first part that neither
 * knows or that names a second key. Both lookups ignore case and the order of the parts is free,
 * so "ctrl+k" and "K+Control" give equal values. The only state kept between calls is constant
 * lookup tables.
 */
#include "platform/accelerator.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "common/text.h"

namespace nolu::platform {
namespace {

using text::lower;

// An empty text counts as no number, so a bare prefix never passes as a numbered key.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  // The cast matters: isdigit is undefined for a negative char, which a byte of non-ASCII text can
  // be.
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Expects a word already in lower case; 0 means it is no modifier, which works because every
// modifier has a nonzero bit.
unsigned modifier_of(const std::string& word) {
  static const std::array<std::pair<const char*, unsigned>, 11> kModifiers{{
      {"commandorcontrol", Accelerator::Control},
      {"cmdorctrl", Accelerator::Control},
      {"control", Accelerator::Control},
      {"ctrl", Accelerator::Control},
      {"command", Accelerator::Super},
      {"cmd", Accelerator::Super},
      {"super", Accelerator::Super},
      {"meta", Accelerator::Super},
      {"alt", Accelerator::Alt},
      {"option", Accelerator::Alt},
      {"shift", Accelerator::Shift},
  }};
  for (const auto& [name, bit] : kModifiers)
    if (word == name) return bit;
  return 0;
}

// Named keys: canonical name first, then other spellings (lower case).
struct NamedKey {
  // What the parser stores and canonical() prints; the lookup never compares against it.
  const char* canonical;
  // Must include the canonical name in lower case, or text made by canonical() would no longer
  // parse.
  std::vector<const char*> aliases;
};

const std::vector<NamedKey>& named_keys() {
  static const std::vector<NamedKey> keys = {
      {"Space", {"space", " "}},
      {"Escape", {"escape", "esc"}},
      {"Enter", {"enter", "return"}},
      {"Tab", {"tab"}},
      {"Backspace", {"backspace"}},
      {"Delete", {"delete", "del"}},
      {"Insert", {"insert", "ins"}},
      {"Home", {"home"}},
      {"End", {"end"}},
      {"PageUp", {"pageup"}},
      {"PageDown", {"pagedown"}},
      {"Up", {"up", "arrowup"}},
      {"Down", {"down", "arrowdown"}},
      {"Left", {"left", "arrowleft"}},
      {"Right", {"right", "arrowright"}},
      {"Comma", {"comma", ","}},
      {"Period", {"period", "."}},
      {"Slash", {"slash", "/"}},
      {"Backslash", {"backslash", "\\"}},
      {"Semicolon", {"semicolon", ";"}},
      {"Quote", {"quote", "'"}},
      {"Backquote", {"backquote", "`"}},
      {"BracketLeft", {"bracketleft", "["}},
      {"BracketRight", {"bracketright", "]"}},
      {"Minus", {"minus", "-"}},
      {"Equal", {"equal", "="}},
      {"Plus", {"plus"}},
      {"NumpadAdd", {"numpadadd", "numadd"}},
      {"NumpadSubtract", {"numpadsubtract", "numsub"}},
      {"NumpadMultiply", {"numpadmultiply", "nummult"}},
      {"NumpadDivide", {"numpaddivide", "numdiv"}},
      {"NumpadDecimal", {"numpaddecimal", "numdec"}},
      {"NumpadEnter", {"numpadenter"}},
      {"PrintScreen", {"printscreen"}},
      {"MediaPlayPause", {"mediaplaypause"}},
      {"MediaStop", {"mediastop"}},
      {"MediaTrackNext", {"mediatracknext", "medianexttrack"}},
      {"MediaTrackPrevious", {"mediatrackprevious", "mediaprevioustrack"}},
      {"AudioVolumeUp", {"audiovolumeup", "volumeup"}},
      {"AudioVolumeDown", {"audiovolumedown", "volumedown"}},
      {"AudioVolumeMute", {"audiovolumemute", "volumemute"}},
  };
  return keys;
}

// The canonical key name of word, or "" when it names no key.
std::string key_of(std::string_view word) {
  const std::string low = lower(word);
  // Letters and digits are settled here; other single characters, such as ",", go on to the alias
  // table.
  if (word.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(word[0]);
    if (std::isalpha(c)) return std::string(1, static_cast<char>(std::toupper(c)));
    if (std::isdigit(c)) return std::string(word);
  }
  // Browser key codes: "KeyW", "Digit5", "Numpad5".
  if (low.size() == 4 && low.compare(0, 3, "key") == 0 &&
      std::isalpha(static_cast<unsigned char>(low[3])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(low[3]))));
  if (low.size() == 6 && low.compare(0, 5, "digit") == 0 && all_digits(low.substr(5)))
    return low.substr(5);
  // The length must be exactly prefix plus one digit, so "num5" and "numpad5" both give "Numpad5"
  // while "num55" matches neither.
  for (const char* prefix : {"numpad", "num"}) {
    const std::string p(prefix);
    if (low.size() == p.size() + 1 && low.compare(0, p.size(), p) == 0 &&
        all_digits(low.substr(p.size())))
      return "Numpad" + low.substr(p.size());
  }
  // At most two digits reach stoi, so it cannot overflow. Going through the number drops a leading
  // zero ("f05" gives "F5"); "f0" and "f25" fall through and end as unknown.
  if (low.size() >= 2 && low[0] == 'f' && all_digits(low.substr(1)) && low.size() <= 3) {
    const int n = std::stoi(low.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  for (const NamedKey& key : named_keys())
    for (const char* alias : key.aliases)
      if (low == alias) return key.canonical;
  return "";
}

Error invalid(std::string_view text, const std::string& why) {
  return make_error("invalid accelerator \"" + std::string(text) + "\": " + why);
}

}  // namespace

std::string Accelerator::canonical() const {
  std::string out;
  static const std::array<std::pair<unsigned, const char*>, 4> kOrder{
      {{Control, "Control"}, {Alt, "Alt"}, {Shift, "Shift"}, {Super, "Super"}}};
  // The order of this table, not the bit values, sets the spelling: Shift and Control (1 + 2 = 3)
  // with K gives "Control+Shift+K".
  for (const auto& [bit, name] : kOrder)
    if (modifiers & bit) out += std::string(name) + "+";
  return out + key;
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string> parts;
  std::string_view rest = text;
  // "Ctrl++" names the plus key.
  bool plus_key = false;
  // Must come before the split, which would see the last plus as a separator and report an empty
  // part. "Ctrl++" leaves "Ctrl" to split, "++" leaves nothing.
  if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "++") {
    plus_key = true;
    rest.remove_suffix(2);
  } else if (rest == "+") {
    plus_key = true;
    rest = {};
  }
  if (!rest.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t plus = rest.find('+', start);
      std::string part(
          rest.substr(start, plus == std::string_view::npos ? rest.npos : plus - start));
      // Surrounding blanks are not part of a name ("Ctrl + K"); a lone blank is Space.
      const auto first = part.find_first_not_of(' ');
      if (first != std::string::npos)
        part = part.substr(first, part.find_last_not_of(' ') - first + 1);
      else if (!part.empty())
        part = " ";
      // Reached by a leading, doubled or trailing separator, as in "Ctrl+" or "Ctrl++K".
      if (part.empty()) return invalid(text, "empty part");
      parts.push_back(part);
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
  }
  if (plus_key) parts.push_back("Plus");
  if (parts.empty()) return invalid(text, "no key");

  Accelerator accelerator;
  for (const std::string& part : parts) {
    // A repeated modifier is harmless, since setting its bit twice changes nothing.
    if (const unsigned bit = modifier_of(lower(part)); bit != 0) {
      accelerator.modifiers |= bit;
      continue;
    }
    const std::string key = key_of(part);
    if (key.empty()) return invalid(text, "unknown key \"" + part + "\"");
    // Even the same key twice is refused ("K+K").
    if (!accelerator.key.empty()) return invalid(text, "more than one key");
    accelerator.key = key;
  }
  // Modifiers alone, such as "Ctrl+Shift", are no accelerator.
  if (accelerator.key.empty()) return invalid(text, "no key");
  return accelerator;
}

}  // namespace nolu::platform
