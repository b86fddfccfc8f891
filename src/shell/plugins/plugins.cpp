#include "shell/plugins/plugins.h"

#include "shell/plugins/http.h"
#include "shell/plugins/store.h"
#include "shell/plugins/updater.h"
#include "shell/shell.h"

namespace nolu {

void register_core_plugins(Shell& shell) {
  shell.add_plugin(make_event_plugin());
  shell.add_plugin(make_window_plugin());
  shell.add_plugin(make_app_plugin());
  shell.add_plugin(make_process_plugin());
  shell.add_plugin(make_os_plugin());
  shell.add_plugin(make_store_plugin());
  shell.add_plugin(make_http_plugin());
  shell.add_plugin(updater::make_updater_plugin());
}

}  // namespace nolu
