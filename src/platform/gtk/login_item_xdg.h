#pragma once
// Start at login through the user's XDG autostart folder.
#include <memory>
#include <string>

#include "platform/login_item.h"

namespace nolu::platform {

// The entry <identifier>.desktop in $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart) starts this executable with --auto-launch.
std::unique_ptr<LoginItem> make_login_item(const std::string& identifier,
                                           const std::string& product_name);

}  // namespace nolu::platform
