#pragma once
// Our web-view shell: the window registry, the two URL schemes, the command
// bridge (program commands to the dispatch, plugin commands through the
// permission check) and the event bridge between pages and the native side.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"
#include "shell/configuration.h"
#include "shell/plugin.h"

namespace nolu::shell {

// A program command from a page.
struct Invocation {
  std::string window_label;
  std::string command;
  Json args;
};
using ProgramDispatch = std::function<void(Shell&, Invocation, Reply)>;

class Shell final : public platform::WebHost {
 public:
  Shell(platform::Platform& platform, const ApplicationConfiguration& config);
  ~Shell() override;

  platform::Platform& platform() { return platform_; }
  const ApplicationConfiguration& config() const { return config_; }

  // Managed state, looked up by type by the commands.
  template <class T>
  void manage(std::shared_ptr<T> state) {
    std::lock_guard lock(state_mutex_);
    states_[std::type_index(typeid(T))] = std::move(state);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

  void add_plugin(std::unique_ptr<Plugin> plugin);
  Plugin* plugin(std::string_view name) const;
  void set_dispatch(ProgramDispatch dispatch);

  // Creates every window of the configuration, in order. Main thread.
  Status create_windows();
  platform::Window* window(std::string_view label) const;
  std::vector<std::string> window_labels() const;

  // Opens a window on a remote page at run time (def.remote_url, a free
  // label). Every page hears "webview-window-created", or
  // "webview-window-error" when it cannot be made; once it is closed, by the
  // user or a page, "webview-window-destroyed". Main thread.
  Status open_remote_window(const platform::WindowDefinition& def);
  bool is_remote_window(std::string_view label) const;
  // Takes a remote window away for good; other labels are left alone. Main thread.
  void close_remote_window(const std::string& label);

  // Native events to pages; safe from any thread, delivered on the main
  // loop in the order emitted, to the windows that listen for event.
  void emit(const std::string& event, const Json& payload);
  // For payloads whose key order the pages rely on.
  void emit_ordered(const std::string& event, const OrderedJson& payload);
  void emit_to(const std::string& label, const std::string& event, const Json& payload);

  // platform::WebHost
  platform::SchemeResponse handle_app_request(const platform::SchemeRequest& request) override;
  platform::SchemeResponse handle_asset_request(const platform::SchemeRequest& request) override;
  void handle_ipc(const platform::IpcOrigin& origin, const std::string& message,
                  std::function<void(std::string)> reply) override;
  std::string bridge_script(const std::string& window_label) override;
  std::string bridge_relay_script() override;
  bool allow_navigation(const std::string& window_label, const std::string& uri) override;

 private:
  void post_event(const std::string& target, const std::string& event, std::string script);

  struct Impl;
  platform::Platform& platform_;
  const ApplicationConfiguration& config_;
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::any> states_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nolu::shell
