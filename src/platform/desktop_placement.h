#pragma once
// Platform service: placing a window at desktop level, behind the icons.
// Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "common/result.h"
#include "platform/geometry.h"

namespace nolu::platform {

class Window;

class DesktopPlacement {
 public:
  virtual ~DesktopPlacement() = default;

  // Puts window at desktop level (behind every normal window, on every
  // workspace, out of the taskbar and pager, whole screen) or gives it back
  // its own stacking. Setting the current state again is not an error.
  virtual Status set_desktop_level(Window& window, bool on) = 0;
  // What the last successful set_desktop_level asked for this window.
  virtual bool is_desktop_level(const Window& window) const = 0;
  // Called on the main thread each time a placed window comes to cover the
  // icons of a desktop program whose window cannot be seen through.
  virtual void set_icons_covered_handler(std::function<void()> handler) = 0;
};

// Another client's top-level window, as the placement sees it.
struct DesktopCandidate {
  std::uint64_t id = 0;
  bool desktop_type = false;
  bool mapped = false;
  Rect frame;         // root coordinates
  bool argb = false;  // a visual with alpha
};

enum class IconsStacking {
  NoDesktopProgram,  // nothing to stack against
  BelowIcons,        // directly below the desktop program's see-through window
  OverIcons,         // just above its opaque window; pointer events pass through
};

struct StackingPlan {
  IconsStacking mode = IconsStacking::NoDesktopProgram;
  std::uint64_t sibling = 0;  // the desktop program's window
};

// others: bottom to top. The desktop program's window is the topmost mapped
// desktop-type window of another client covering the placed window's area.
// Its alpha only counts where a compositor shows it.
StackingPlan plan_desktop_stacking(const std::vector<DesktopCandidate>& others, const Rect& area,
                                   bool composited);

}  // namespace nolu::platform
