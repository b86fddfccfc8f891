#pragma once
// Other applications' windows through the window manager's EWMH hints, on a
// private X connection (usable from worker threads).
#include <memory>

#include "platform/accessibility.h"

namespace nolu::platform {

// Connects on first use; every call errors when there is no X display.
std::unique_ptr<AccessibilityWindows> make_accessibility();

}  // namespace nolu::platform
