/*
 * Builds the shell's plugins through their factories and passes each one to add_plugin as a
 * unique_ptr, so the shell takes it over. The calls run from top to bottom, and that sequence is
 * the registration order; a new plugin needs its factory call here.
 */
#include "shell/plugins/plugins.h"

#include "shell/plugins/global_shortcut.h"
#include "shell/plugins/http.h"
#include "shell/plugins/store.h"
#include "shell/plugins/underlay.h"
#include "shell/plugins/updater.h"
#include "shell/shell.h"

namespace nolu {

void register_core_plugins(Shell& shell) {
  // The shell's own facilities.
  shell.add_plugin(make_event_plugin());
  shell.add_plugin(make_window_plugin());
  shell.add_plugin(make_app_plugin());
  shell.add_plugin(make_webview_plugin());
  // The platform plugins, in the order the program relies on.
  shell.add_plugin(make_opener_plugin());
  shell.add_plugin(make_global_shortcut_plugin());
  shell.add_plugin(make_underlay_plugin());
  shell.add_plugin(make_store_plugin());
  shell.add_plugin(updater::make_updater_plugin());
  shell.add_plugin(make_process_plugin());
  shell.add_plugin(make_os_plugin());
  shell.add_plugin(make_http_plugin());
}

}  // namespace nolu
