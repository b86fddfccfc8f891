#pragma once
// The shell's own plugins: events, windows, application information,
// operating-system information and process control.
#include <memory>

#include "shell/plugin.h"

namespace nolu {

std::unique_ptr<Plugin> make_event_plugin();
std::unique_ptr<Plugin> make_window_plugin();
std::unique_ptr<Plugin> make_app_plugin();
std::unique_ptr<Plugin> make_os_plugin();
std::unique_ptr<Plugin> make_process_plugin();

}  // namespace nolu
