#pragma once
// Accelerator texts such as "CommandOrControl+Shift+K" or "Alt+Space": a set
// of modifiers and one key, as the pages write them.
#include <string>
#include <string_view>

#include "common/result.h"

namespace nolu::platform {

struct Accelerator {
  enum Modifier : unsigned { Shift = 1, Control = 2, Alt = 4, Super = 8 };
  unsigned modifiers = 0;
  // Canonical key name: "A".."Z", "0".."9", "F1".."F24", or a named key
  // ("Space", "Escape", "Up", "Comma", "Numpad5", "MediaPlayPause", ...).
  std::string key;

  // One spelling per chord ("Control+Alt+Shift+Super+K" order), so two texts
  // for the same keys compare equal.
  std::string canonical() const;
  bool operator==(const Accelerator&) const = default;
};

// Modifiers: CommandOrControl, CmdOrCtrl, Control, Ctrl (the Control key on
// Linux); Command, Cmd, Super, Meta (the Super key); Alt, Option; Shift.
// Case does not matter. Keys may also be written as browser key codes
// ("KeyK", "Digit5", "ArrowUp") or as the character itself (",", "/").
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace nolu::platform
