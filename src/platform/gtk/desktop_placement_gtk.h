#pragma once
// Desktop-level placement on X11: the desktop window type (changed only while
// the window is unmapped: window managers read it when mapping), keep-below,
// sticky, out of taskbar and pager, stacked against the desktop program's
// own window when one draws the icons.
#include <memory>

#include "platform/desktop_placement.h"

namespace nolu::platform {

std::unique_ptr<DesktopPlacement> make_desktop_placement();

}  // namespace nolu::platform
