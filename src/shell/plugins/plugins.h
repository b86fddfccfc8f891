#pragma once
// The shell's own plugins: events, windows, application information,
// operating-system information and process control.
#include <memory>

#include "shell/plugin.h"

namespace nolu::shell {

std::unique_ptr<Plugin> make_event_plugin();
std::unique_ptr<Plugin> make_window_plugin();
std::unique_ptr<Plugin> make_app_plugin();
std::unique_ptr<Plugin> make_os_plugin();
std::unique_ptr<Plugin> make_process_plugin();
// Windows on remote pages ("webview") and the user's browser ("opener").
std::unique_ptr<Plugin> make_webview_plugin();
std::unique_ptr<Plugin> make_opener_plugin();

}  // namespace nolu::shell
