#pragma once
// Platform service: system-wide key chords. Main thread only; handlers run on
// the main thread.
#include <functional>
#include <string>

#include "common/result.h"

namespace nolu::platform {

enum class ShortcutState { Pressed, Released };

class GlobalShortcuts {
 public:
  using Handler = std::function<void(ShortcutState)>;

  virtual ~GlobalShortcuts() = default;

  // Takes the accelerator's chord for this application. The handler gets one
  // Pressed per physical press (held-key repeats are not presses) and one
  // Released. Registering a chord that is already registered (in any
  // spelling) replaces its handler; the chord stays taken once. Errors: the
  // text is not an accelerator, or another program holds the chord (then
  // nothing of this call stays registered).
  virtual Status register_shortcut(const std::string& accelerator, Handler handler) = 0;
  // Releases the chord; unknown chords are not an error.
  virtual Status unregister(const std::string& accelerator) = 0;
  // Releases every chord of this application.
  virtual Status unregister_all() = 0;
  // False for texts that are not accelerators.
  virtual bool is_registered(const std::string& accelerator) const = 0;
};

}  // namespace nolu::platform
