/*
 * Applies changes to windows and to the application object, and turns failures into error results.
 * Changes by label go through with_window, which looks the window up and catches what the platform
 * throws. The two nolu_ calls instead report through a status number and a character buffer, whose
 * bytes error_from_buffer bounds and decodes into valid UTF-8.
 */
#include "app/window_helpers.h"

#include <array>
#include <cstring>
#include <exception>
#include <memory>

#include "window_shims.h"

namespace nolu {
namespace {

constexpr std::size_t kErrorBufferSize = 512;

// Finds the window and applies change to it; a thrown failure is its text.
template <class F>
Status with_window(Shell& shell, std::string_view label, F&& change) {
  platform::Window* window = shell.window(label);
  if (!window) return make_error(std::string(label) + " window not found");
  try {
    change(*window);
  } catch (const std::exception& e) {
    return make_error(e.what());
  }
  return {};
}

}  // namespace

Result<std::int64_t> level_for_key(std::int32_t key) {
  switch (key) {
    case 2:
      return platform::kDesktopWindowLevel;
    case 4:
      return platform::kNormalWindowLevel;
    default:
      return make_error("unsupported window level key " + std::to_string(key));
  }
}

// Any nonzero value means fullscreen, whichever bits are set. The overlay is changed before the
// value is stored, so a throw leaves the old options readable; without an overlay window only the
// value changes.
void Application::set_presentation_options(std::uint64_t options) {
  if (platform::Window* overlay = shell_.window("overlay")) overlay->set_fullscreen(options != 0);
  options_.store(options);
}

Status set_window_alpha(Shell& shell, std::string_view label, double alpha) {
  return with_window(shell, label, [&](platform::Window& w) { w.set_alpha(alpha); });
}

// The window is checked before the key, so a missing window is the error reported even when the
// key is unsupported as well.
Status set_window_level_for_key(Shell& shell, std::string_view label, std::int32_t key) {
  if (!shell.window(label)) return make_error(std::string(label) + " window not found");
  auto level = level_for_key(key);
  if (!level) return Error{level.error()};
  return set_window_level(shell, label, *level);
}

Status set_window_level(Shell& shell, std::string_view label, std::int64_t level) {
  return with_window(shell, label, [&](platform::Window& w) { w.set_level(level); });
}

// Created on first use and then found again in the shell's managed state. The raw pointer relies
// on the reference held there. Looking up and adding are two separate steps without a lock, which
// is one reason to stay on the main thread.
Result<Application*> shared_application(Shell& shell) {
  std::shared_ptr<Application> app = shell.state<Application>();
  if (!app) {
    app = std::make_shared<Application>(shell);
    shell.manage(app);
  }
  return app.get();
}

Result<std::uint64_t> set_presentation_options(Shell& shell, std::uint64_t options) {
  auto app = shared_application(shell);
  if (!app) return Error{app.error()};
  // Starts zeroed, so a failing call that writes no text leaves an empty string and the fallback
  // message is used.
  std::array<char, kErrorBufferSize> buf{};
  std::uint64_t readback = 0;
  if (nolu_set_presentation_options(*app, options, &readback, buf.data(),
                                    static_cast<int>(buf.size())) == 0)
    return readback;
  return make_error(error_from_buffer(buf.data(), buf.size(),
                                      "unknown NSException while setting presentationOptions"));
}

Result<BehaviorChange> set_collection_behavior(platform::Window& window, bool join) {
  std::array<char, kErrorBufferSize> buf{};
  BehaviorChange change;
  if (nolu_set_collection_behavior(&window, join ? 1 : 0, &change.old_word, &change.new_word,
                                   buf.data(), static_cast<int>(buf.size())) == 0)
    return change;
  return make_error(error_from_buffer(buf.data(), buf.size(),
                                      "unknown NSException while setting collectionBehavior"));
}

// strnlen stops at size, so text that fills the buffer without a terminator is not read past its
// end. A null buf counts as empty and gives the fallback.
std::string error_from_buffer(const char* buf, std::size_t size, std::string_view fallback) {
  const std::size_t len = buf ? strnlen(buf, size) : 0;
  std::string text = decode_utf8_lossy(std::string_view(buf ? buf : "", len));
  return text.empty() ? std::string(fallback) : text;
}

std::string decode_utf8_lossy(std::string_view in) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  // Only a first guess: an invalid byte grows into the three bytes of U+FFFD, so the output can be
  // longer than the input.
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // The number of continuation bytes the lead byte calls for. Bytes that cannot lead a sequence
    // (80 to C1, F5 and up) take the last branch and are replaced one by one.
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;  // no overlong forms
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // The longest valid start of a sequence becomes one replacement.
    std::size_t j = 1;
    for (; j <= need && i + j < in.size(); ++j) {
      const auto c = static_cast<unsigned char>(in[i + j]);
      const unsigned char min = j == 1 ? lo : 0x80;
      const unsigned char max = j == 1 ? hi : 0xBF;
      if (c < min || c > max) break;
    }
    // j counts the lead byte plus the continuations accepted. For E2 82 41, need is 2 but 41
    // breaks the loop at j = 2, so E2 82 becomes one replacement.
    if (j == need + 1) {
      out.append(in.substr(i, j));
    } else {
      out += kReplacement;
    }
    // Only accepted bytes are skipped, so the byte that broke the sequence is read again as a
    // possible start; in the example 41 comes out as "A". j is at least 1, so the loop always
    // advances.
    i += j;
  }
  return out;
}

}  // namespace nolu
