#pragma once
// Desktop-level placement on X11: keep-below, sticky, out of taskbar and
// pager, and the desktop window type while the window is not mapped (window
// managers read the type when mapping).
#include <memory>

#include "platform/desktop_placement.h"

namespace nolu::platform {

std::unique_ptr<DesktopPlacement> make_desktop_placement();

}  // namespace nolu::platform
