/*
 * Records which window listens for which event, and serves the page operations that emit, listen
 * and unlisten. The registry guards its maps with a mutex, while the plugin holds no state and
 * looks the registry up in the shell on each call. Event names are validated before they reach the
 * registry or an emit. Listeners are filed under the calling window's label, so a page adds or
 * removes only its own.
 */
#include "shell/plugins/event.h"

#include "shell/plugins/args.h"
#include "shell/plugins/plugins.h"
#include "shell/shell.h"

namespace nolu::shell {

// Ids come from one counter for all windows and are not reused, even after clear_window. Listening
// twice to the same event makes two entries with two ids.
std::uint64_t EventListeners::listen(const std::string& window_label, const std::string& event) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  by_window_[window_label][id] = event;
  return id;
}

// The id and the event must both match: if id 3 was registered for "saved", asking to remove id 3
// for "opened" removes nothing.
bool EventListeners::unlisten(const std::string& window_label, const std::string& event,
                              std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto window = by_window_.find(window_label);
  if (window == by_window_.end()) return false;
  auto it = window->second.find(id);
  if (it == window->second.end() || it->second != event) return false;
  window->second.erase(it);
  return true;
}

void EventListeners::clear_window(const std::string& window_label) {
  std::lock_guard lock(mutex_);
  by_window_.erase(window_label);
}

bool EventListeners::has_listener(const std::string& window_label, const std::string& event) const {
  std::lock_guard lock(mutex_);
  auto window = by_window_.find(window_label);
  if (window == by_window_.end()) return false;
  for (const auto& [id, name] : window->second)
    if (name == event) return true;
  return false;
}

// Plain ASCII ranges keep the answer independent of the locale. "app:file/open_1" passes; "file
// open" and "a.b" do not.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {

using namespace plugin_args;

constexpr std::string_view kName = "event";

class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }

  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    reply(run(op, ctx));
  }

 private:
  static Result<std::string> event_arg(const Json& args, const std::string& cmd) {
    auto event = string_arg(args, "event", cmd);
    if (!event) return event;
    if (!valid_event_name(*event))
      return make_error("invalid event name '" + *event +
                        "': only letters, digits, '-', '/', ':' and '_' are allowed");
    return event;
  }

  static Result<Json> run(std::string_view op, const CallContext& ctx) {
    const std::string cmd = command_name(kName, op);
    auto listeners = ctx.shell.state<EventListeners>();
    if (!listeners) return make_error("event listeners are not available");
    // A missing payload is sent on as JSON null.
    const Json payload =
        ctx.args.is_object() && ctx.args.contains("payload") ? ctx.args["payload"] : Json();
    if (op == "emit") {
      auto event = event_arg(ctx.args, cmd);
      if (!event) return Error{event.error()};
      ctx.shell.emit(*event, payload);
      return Json();
    }
    if (op == "emit_to") {
      auto target = string_arg(ctx.args, "target", cmd);
      if (!target) return Error{target.error()};
      auto event = event_arg(ctx.args, cmd);
      if (!event) return Error{event.error()};
      ctx.shell.emit_to(*target, *event, payload);
      return Json();
    }
    if (op == "listen") {
      auto event = event_arg(ctx.args, cmd);
      if (!event) return Error{event.error()};
      // The page must keep this id, since unlisten asks for it along with the event name.
      return Json(listeners->listen(ctx.window_label, *event));
    }
    if (op == "unlisten") {
      auto event = event_arg(ctx.args, cmd);
      if (!event) return Error{event.error()};
      auto id = id_arg(ctx.args, "id", cmd);
      if (!id) return Error{id.error()};
      // The result is dropped, so removing an unknown or already removed listener still answers
      // null.
      listeners->unlisten(ctx.window_label, *event, *id);
      return Json();
    }
    return unknown_command(kName, op);
  }
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace nolu::shell
