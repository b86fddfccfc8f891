#pragma once
// System-wide key chords as key grabs on the X root window, on a private
// connection whose events are read by the GLib main loop.
#include <memory>

#include "platform/global_shortcuts.h"

namespace nolu::platform {

// Connects on the first registration (main thread).
std::unique_ptr<GlobalShortcuts> make_global_shortcuts();

}  // namespace nolu::platform
