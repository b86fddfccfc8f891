#pragma once
// Plugin "autostart": the login item (enable, disable, is_enabled) over the
// platform's LoginItem service.
#include <memory>

#include "shell/plugin.h"

namespace nolu::shell {

std::unique_ptr<Plugin> make_autostart_plugin();

}  // namespace nolu::shell
