/*
 * Expands compact lists of plugins and operations into the table that check_permission searches,
 * keyed by "plugin|op". Shared operations get one grant for the main window and one for the
 * auxiliary windows, main-only operations get a single grant, and a few one-window exceptions are
 * appended after that. Grants for the same id add up, and a call passes as soon as one of them
 * allows it, so adding a grant can widen access but never narrow it. The deployment supplies just
 * the hosts of the fetch scope.
 */
#include "shell/permission_table.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_labels.h"

namespace nolu::shell {
namespace {

// The two groups do not overlap and together name the windows that get the shared operations. A
// new window has to join one of them, or it is granted none of those.
const std::vector<std::string> kMainGroup = {platform::kMainWindow};
const std::vector<std::string> kAuxiliaryGroup = {
    platform::kBypassHintWindow, platform::kOverlayWindow, platform::kTrayPanelWindow,
    platform::kWallpaperWindow};

// An initializer_list does not own its elements. That works here because the tables are
// namespace-scope constants, whose backing arrays live as long as they do; a Facility filled in by
// a later assignment from a braced list would dangle.
struct Facility {
  const char* plugin;
  std::initializer_list<const char*> ops;
};

// Granted to every window.
const Facility kSharedFacilities[] = {
    {"app",
     {"version", "name", "identifier", "shell_version", "bundle_type", "register_listener",
      "remove_listener"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"window",
     {"available_monitors",
      "primary_monitor",
      "current_monitor",
      "monitor_from_point",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "outer_position",
      "inner_size",
      "outer_size",
      "scale_factor",
      "theme",
      "title",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "title_bar_double_click",
      "show",
      "hide",
      "focus",
      "set_position",
      "set_size"}},
    {"webview", {"get_all_webviews", "position", "size", "toggle_devtools"}},
    {"menu",
     {"new",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "create_default",
      "set_as_app_menu",
      "set_as_window_menu",
      "set_as_windows_submenu",
      "set_as_help_submenu",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "is_checked",
      "set_checked",
      "set_accelerator",
      "set_icon"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_title", "set_tooltip", "set_visible",
      "set_temp_dir_path"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"resources", {"close"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"store",
     {"load", "get_store", "get", "set", "has", "delete", "keys", "values", "entries", "length",
      "clear", "reset", "reload", "save"}},
    {"http", {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}},
    {"os", {"platform"}},
    {"underlay", {"is_underlay", "set_underlay", "toggle_underlay"}},
};

// Granted to the main window only.
const Facility kMainFacilities[] = {
    {"window",
     {"close", "create", "minimize", "set_always_on_top", "set_fullscreen", "start_dragging",
      "toggle_maximize"}},
    {"webview", {"create_webview_window"}},
    {"autostart", {"enable", "disable", "is_enabled"}},
    {"global_shortcut", {"register", "unregister", "unregister_all", "is_registered"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"process", {"exit", "restart"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
};

// Composed from two permission sets each; the repeat is harmless.
const char* const kGrantedTwice[] = {
    "event|emit",     "event|emit_to",          "event|listen",
    "event|unlisten", "window|current_monitor", "window|is_visible"};

// Each grant in the table is made here, so all of them are local_only and a page that is not local
// is refused whatever its window. Leaving scope out means the URL is not looked at, which differs
// from a scope with an empty list: that one allows nothing.
Grant make_grant(const std::vector<std::string>& windows, std::optional<UrlScope> scope = {}) {
  Grant grant;
  grant.windows = windows;
  grant.local_only = true;
  grant.scope = std::move(scope);
  return grant;
}

// "window" and "show" give "window|show". The lookup is by exact id, so callers must build theirs
// in the same form.
std::string command_id(const char* plugin, const char* op) {
  return std::string(plugin) + "|" + op;
}

}  // namespace

PermissionTable build_permission_table(const Deployment& deployment) {
  // Pages fetch thumbnails only (colour extraction); the catalog API goes
  // through the web view's own fetch.
  const UrlScope fetch_scope{{"https://" + deployment.media_bucket_host + "/*",
                              "https://" + deployment.youtube_thumbnail_host + "/*"}};
  const UrlScope open_scope{{"mailto:", "tel:", "http://", "https://"}};

  // Picks the scope by full id, so two commands are tied to URLs and the rest get none.
  auto scope_for = [&](const std::string& id) -> std::optional<UrlScope> {
    if (id == "http|fetch") return fetch_scope;
    if (id == "opener|open_url") return open_scope;
    return std::nullopt;
  };

  PermissionTable table;
  for (const Facility& facility : kSharedFacilities) {
    for (const char* op : facility.ops) {
      const std::string id = command_id(facility.plugin, op);
      // Creates the entry on first use and appends to it. The reference is used up before the next
      // id is inserted.
      auto& grants = table.commands[id];
      grants.push_back(make_grant(kMainGroup, scope_for(id)));
      grants.push_back(make_grant(kAuxiliaryGroup, scope_for(id)));
    }
  }
  // A plugin may appear in both tables, as "window" does, since the key is the full id:
  // "window|show" goes to all windows and "window|close" to the main one.
  for (const Facility& facility : kMainFacilities) {
    for (const char* op : facility.ops) {
      const std::string id = command_id(facility.plugin, op);
      table.commands[id].push_back(make_grant(kMainGroup, scope_for(id)));
    }
  }
  // The tray panel's Quit.
  table.commands["process|exit"].push_back(make_grant({platform::kTrayPanelWindow}));
  // The bypass hint lets clicks through to the windows below it.
  table.commands["window|set_ignore_cursor_events"].push_back(
      make_grant({platform::kBypassHintWindow}));
  // The overlay page takes its window out of the window manager's full-screen
  // mode when it closes.
  table.commands["window|set_fullscreen"].push_back(make_grant({platform::kOverlayWindow}));

  // These grants carry no scope. That changes nothing for the ids listed now, but a scoped id such
  // as "http|fetch" must not be added: its unscoped grant would match first or last and let any
  // URL through. An id found in no other table would become available to all windows. "event|emit"
  // ends up with four grants, two from the shared loop and two from here.
  for (const char* id : kGrantedTwice) {
    auto& grants = table.commands[id];
    grants.push_back(make_grant(kMainGroup));
    grants.push_back(make_grant(kAuxiliaryGroup));
  }
  return table;
}

}  // namespace nolu::shell
