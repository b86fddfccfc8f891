#pragma once
// Plugin "underlay": a window at desktop level, behind the desktop icons,
// over the platform's DesktopPlacement service. Ops: is_underlay {label} ->
// bool, set_underlay {label, value}, toggle_underlay {label} -> the new bool.
#include <memory>

#include "shell/plugin.h"

namespace nolu::shell {

std::unique_ptr<Plugin> make_underlay_plugin();

}  // namespace nolu::shell
