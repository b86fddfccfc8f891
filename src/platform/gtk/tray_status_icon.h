#pragma once
// The tray service on Linux: a GtkStatusIcon (an XEmbed tray icon), whose
// clicks report the icon's place on screen, with a GtkMenu on right click.
#include <memory>

#include "platform/tray.h"

namespace nolu::platform {

std::unique_ptr<Tray> make_tray();

}  // namespace nolu::platform
