#pragma once
// Platform service: placing a window at desktop level, behind the icons.
// Main thread only.
#include "common/result.h"

namespace nolu::platform {

class Window;

class DesktopPlacement {
 public:
  virtual ~DesktopPlacement() = default;

  // Puts window at desktop level (behind every normal window, on every
  // workspace, out of the taskbar and pager) or gives it back its own
  // stacking. Setting the current state again is not an error.
  virtual Status set_desktop_level(Window& window, bool on) = 0;
  // What the last successful set_desktop_level asked for this window.
  virtual bool is_desktop_level(const Window& window) const = 0;
};

}  // namespace nolu::platform
