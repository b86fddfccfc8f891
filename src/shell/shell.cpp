/*
 * Connects pages with native code: it owns the windows and plugins, takes commands from pages and
 * sends events back. A command passes from the page script to the relay script, which adds the
 * token, and on to handle_ipc, which checks nesting, token, origin and window before a plugin or
 * the program's dispatch runs; the answer returns through ReplyOnce. Events become scripts posted
 * to the main loop, where windows with a listener run them. One mutex guards the lists and is
 * released before a window is created or destroyed and before a command runs, because that code
 * may call Shell again.
 */
#include "shell/shell.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "common/secret.h"
#include "shell/plugins/event.h"
#include "shell/schemes.h"

namespace nolu::shell {
namespace {

// No trailing slash, because is_local_page looks at the character that follows.
constexpr std::string_view kLocalOrigin = "nolu://localhost";
constexpr std::string_view kPluginPrefix = "plugin:";

// Our own pages: nolu://localhost, then the end, a path, a query or a fragment.
bool is_local_page(std::string_view uri) {
  // substr stops at the end of a shorter uri, so the comparison just fails.
  if (uri.substr(0, kLocalOrigin.size()) != kLocalOrigin) return false;
  if (uri.size() == kLocalOrigin.size()) return true;
  const char next = uri[kLocalOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

// Deeper than any message our pages send; copying and walking a parsed value
// recurses once per level, so a deeper one is refused before it is parsed.
constexpr std::size_t kMaxBridgeNesting = 128;

// True when arrays and objects in JSON text nest deeper than limit. Brackets
// inside strings do not count; malformed text is left to the parser.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
  // A plain loop with a counter, so the depth of the input cannot exhaust the stack here. With a
  // limit of 128, the 128th open bracket passes and the 129th returns true.
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // An escape covers one character: in \" the quote stays inside the string, while in \\" the
      // second backslash uses up the escape and the quote ends the string.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closer at depth 0 never gets here, since the unsigned count would wrap to a huge depth.
      --depth;
    }
  }
  return false;
}

// Gives {"ok":true,"value":...} or {"ok":false,"error":...}, which invoke in the page script turns
// into a result or a throw. Invalid UTF-8 is replaced, because dump would otherwise throw, and
// ReplyOnce also calls this from its destructor, where an escaping exception ends the program.
std::string encode_reply(const Result<Json>& result) {
  Json out = result.ok() ? Json{{"ok", true}, {"value", result.value()}}
                         : Json{{"ok", false}, {"error", result.error()}};
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Hands exactly one answer to the page: later answers are dropped, and a
// request whose every Reply copy is gone unanswered gets an error.
class ReplyOnce {
 public:
  explicit ReplyOnce(std::function<void(std::string)> send) : send_(std::move(send)) {}
  // Runs when the last copy of the Reply goes, on whichever thread drops it. Without this answer
  // the page's promise would stay pending.
  ~ReplyOnce() {
    if (!done_.exchange(true))
      send_(encode_reply(make_error(command_ + " ended without an answer")));
  }
  // Takes no lock, so it must be called before the Reply is handed to other code. The name is used
  // only in the destructor's message.
  void set_command(std::string command) { command_ = std::move(command); }
  void answer(const Result<Json>& result) {
    // exchange sets the flag and reads the old value in one step, so of two threads answering at
    // once only one sends.
    if (done_.exchange(true)) return;
    send_(encode_reply(result));
  }

 private:
  std::function<void(std::string)> send_;
  std::string command_ = "command";
  std::atomic<bool> done_{false};
};

// ASCII-only JSON is also a valid script literal.
template <class J>
std::string ascii_json(const J& value) {
  return value.dump(-1, ' ', true, J::error_handler_t::replace);
}

// payload_json is pasted in as it is, so it must already be the output of ascii_json. Taking text
// lets emit and emit_ordered share this function while ordered payloads keep their key order. The
// leading test makes the script do nothing on a page without the bridge.
std::string delivery_script(const std::string& event, const std::string& payload_json) {
  return "window.__NOLU_IPC__&&window.__NOLU_IPC__.__deliver({\"event\":" +
         ascii_json(Json(event)) + ",\"payload\":" + payload_json + "})";
}

// The page's half of the bridge, in the page's own script world. It cannot
// reach the native side itself: it hands each message to the relay below
// through DOM events on its document, which no frame of another origin can
// touch.
constexpr const char* kBridgeScript = R"JS((function () {
  if (window.__NOLU_IPC__) return;
  var label = @LABEL@;
  var doc = document;
  var calls = new Map();
  var nextCall = 1;
  var waiting = [];
  var relayReady = false;
  var handlers = new Map();
  var nextKey = 1;
  function send(detail) {
    doc.dispatchEvent(new CustomEvent("nolu-ipc-request", { detail: detail }));
  }
  doc.addEventListener("nolu-ipc-ready", function () {
    relayReady = true;
    waiting.splice(0).forEach(send);
  });
  doc.addEventListener("nolu-ipc-reply", function (event) {
    if (typeof event.detail !== "string") return;
    var reply = JSON.parse(event.detail);
    var call = calls.get(reply.id);
    if (!call) return;
    calls.delete(reply.id);
    call(reply.text);
  });
  function post(message) {
    var text = JSON.stringify(message);
    return new Promise(function (resolve) {
      var id = nextCall++;
      calls.set(id, resolve);
      var detail = JSON.stringify({ id: id, text: text });
      if (relayReady) send(detail);
      else waiting.push(detail);
    });
  }
  function invoke(cmd, args) {
    var body = { cmd: String(cmd), args: args === undefined ? {} : args };
    return post(body).then(function (text) {
      var reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }
  function listen(event, callback) {
    var key = nextKey++;
    handlers.set(key, { event: event, callback: callback, id: null });
    return invoke("plugin:event|listen", { event: event }).then(
      function (id) {
        var entry = handlers.get(key);
        if (entry) entry.id = id;
        return function () {
          if (!handlers.delete(key)) return Promise.resolve();
          return invoke("plugin:event|unlisten", { event: event, id: id });
        };
      },
      function (error) {
        handlers.delete(key);
        throw error;
      });
  }
  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: event, payload: payload });
  }
  function emitTo(target, event, payload) {
    return invoke("plugin:event|emit_to", { target: target, event: event, payload: payload });
  }
  function deliver(message) {
    handlers.forEach(function (entry) {
      if (entry.event !== message.event) return;
      try {
        entry.callback({ event: message.event, id: entry.id, payload: message.payload });
      } catch (error) {
        console.error(error);
      }
    });
  }
  var api = {};
  [["label", label], ["invoke", invoke], ["listen", listen], ["emit", emit], ["emitTo", emitTo],
   ["__deliver", deliver]].forEach(function (pair) {
    Object.defineProperty(api, pair[0], { value: pair[1], writable: false, configurable: false,
                                          enumerable: true });
  });
  Object.freeze(api);
  Object.defineProperty(window, "__NOLU_IPC__", { value: api, writable: false,
                                                   configurable: false });
  post({ bridge: "loaded" }).catch(function () {});
  doc.dispatchEvent(new CustomEvent("nolu-ipc-hello"));
})();
)JS";

// The native half's only caller: it runs in a script world of its own, in the
// top frame of our pages only, where the message handler lives. It alone
// knows the token. The page's text goes on unparsed (the native side checks
// all of it); the token is put in front of its members.
constexpr const char* kBridgeRelayScript = R"JS((function () {
  var token = "@TOKEN@";
  var handler = window.webkit.messageHandlers.nolu;
  var doc = document;
  function answer(id, text) {
    doc.dispatchEvent(new CustomEvent("nolu-ipc-reply",
                                      { detail: JSON.stringify({ id: id, text: text }) }));
  }
  function ready() {
    doc.dispatchEvent(new CustomEvent("nolu-ipc-ready"));
  }
  doc.addEventListener("nolu-ipc-request", function (event) {
    if (typeof event.detail !== "string") return;
    var request;
    try {
      request = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    if (!request || typeof request.id !== "number" || typeof request.text !== "string") return;
    var text = request.text.charAt(0) === "{"
        ? "{\"token\":" + JSON.stringify(token) + "," + request.text.slice(1)
        : request.text;
    handler.postMessage(text).then(
      function (reply) { answer(request.id, reply); },
      function (error) {
        answer(request.id, JSON.stringify({ ok: false, error: String(error) }));
      });
  });
  doc.addEventListener("nolu-ipc-hello", ready);
  ready();
})();
)JS";

}  // namespace

struct Shell::Impl {
  std::string token;
  // Only its lifetime matters, not its value: tasks posted to the loop hold a weak_ptr to it and
  // do nothing once the Shell is gone.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  std::shared_ptr<EventListeners> listeners = std::make_shared<EventListeners>();

  // The mutex is not recursive, so a Shell method that locks it must not be called while it is
  // held.
  mutable std::mutex mutex;  // guards the members below
  std::vector<std::unique_ptr<Plugin>> plugins;
  ProgramDispatch dispatch;
  // Members are destroyed in reverse order, so the windows go before the plugins.
  std::vector<std::unique_ptr<platform::Window>> windows;  // in creation order
  // std::less<> allows lookups by string_view without building a string.
  std::set<std::string, std::less<>> remote;               // labels of remote windows
};

Shell::Shell(platform::Platform& platform, const ApplicationConfiguration& config)
    : platform_(platform), config_(config), impl_(std::make_unique<Impl>()) {
  // handle_ipc compares against this value and bridge_relay_script writes it into the relay, so it
  // must not change once a relay script has been handed out.
  impl_->token = random_hex(16);
#if defined(NOLU_TEST_HOOKS)
  // Lets the end-to-end tests hand a frame the real secret and show that it
  // still gets nothing run.
  if (const char* token = std::getenv("NOLU_BRIDGE_TOKEN");
      token && std::string_view(token).size() == impl_->token.size() &&
      std::string_view(token).find_first_not_of("0123456789abcdef") == std::string_view::npos)
    impl_->token = token;
#endif
  manage(impl_->listeners);
}

Shell::~Shell() = default;

// Throws on a null or a repeated name. plugin() returns the first match, so a second plugin of the
// same name could never be reached.
void Shell::add_plugin(std::unique_ptr<Plugin> plugin) {
  if (!plugin) throw std::invalid_argument("null plugin");
  std::lock_guard lock(impl_->mutex);
  for (const auto& existing : impl_->plugins)
    if (existing->name() == plugin->name())
      throw std::invalid_argument("plugin " + std::string(plugin->name()) + " added twice");
  impl_->plugins.push_back(std::move(plugin));
}

// The pointer stays good after the lock is released: plugins are only ever added, and growing the
// vector moves the owning pointers, not the plugins.
Plugin* Shell::plugin(std::string_view name) const {
  std::lock_guard lock(impl_->mutex);
  for (const auto& p : impl_->plugins)
    if (p->name() == name) return p.get();
  return nullptr;
}

// handle_ipc works on its own copy, so a command already running keeps the dispatch it started
// with.
void Shell::set_dispatch(ProgramDispatch dispatch) {
  std::lock_guard lock(impl_->mutex);
  impl_->dispatch = std::move(dispatch);
}

// Stops at the first failure; windows made before it stay open and listed.
Status Shell::create_windows() {
  for (const platform::WindowDefinition& def : config_.windows) {
    if (!def.created_at_start) continue;
    if (window(def.label)) return make_error("window label '" + def.label + "' is used twice");
    // Made without the lock, because the new window is given this Shell and may call it during
    // creation.
    auto made = platform_.create_window(def, *this);
    if (!made) return make_error("failed to create window '" + def.label + "': " + made.error());
    std::lock_guard lock(impl_->mutex);
    impl_->windows.push_back(std::move(made.value()));
  }
  return {};
}

// The Shell keeps ownership. The pointer ends with the window, so look it up again after anything
// that could run close_remote_window.
platform::Window* Shell::window(std::string_view label) const {
  std::lock_guard lock(impl_->mutex);
  for (const auto& w : impl_->windows)
    if (w->label() == label) return w.get();
  return nullptr;
}

Status Shell::open_remote_window(const platform::WindowDefinition& def) {
  const std::string label = def.label;
  auto fail = [&](const std::string& error) -> Status {
    // A failure is reported twice: to the pages as an event and to the caller as the returned
    // error.
    emit("webview-window-error", Json{{"label", label}, {"error", error}});
    return make_error(error);
  };
  if (def.remote_url.empty()) return fail("a remote window needs a web address");
  if (window(label)) return fail("a window labelled '" + label + "' already exists");
  auto made = platform_.create_window(def, *this);
  if (!made) return fail("failed to create window '" + label + "': " + made.error());
  // Taken before the unique_ptr is moved into the list; the window itself stays where it is.
  platform::Window* created = made.value().get();
  {
    // Both lists change under one lock, so no other thread sees the window without its remote mark
    // and takes it for one of the program's own.
    std::lock_guard lock(impl_->mutex);
    impl_->windows.push_back(std::move(made.value()));
    impl_->remote.insert(label);
  }
  std::weak_ptr<int> alive = impl_->alive;
  created->set_close_request_handler([this, alive, label] {
    // Not from inside the window's own close request: a later loop turn.
    platform_.loop().post([this, alive, label] {
      // The window may already have been closed by then; close_remote_window ignores a label it
      // does not know.
      if (!alive.expired()) close_remote_window(label);
    });
    return true;
  });
  // A sign-in window that does not take focus is still open.
  if (def.focus) (void)created->focus();
  // Sent once the window is listed, so a page that reacts to the event can already address it by
  // label.
  emit("webview-window-created", Json{{"label", label}});
  return {};
}

bool Shell::is_remote_window(std::string_view label) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->remote.find(label) != impl_->remote.end();
}

void Shell::close_remote_window(const std::string& label) {
  // Declared outside the locked block so that the window outlives the lock. Its destruction may
  // call back into Shell, which would deadlock on the held mutex.
  std::unique_ptr<platform::Window> gone;
  {
    std::lock_guard lock(impl_->mutex);
    // The program's own windows are not in this set, so they are left alone here, as is a label
    // closed a moment earlier.
    if (impl_->remote.erase(label) == 0) return;
    auto& windows = impl_->windows;
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&](const auto& w) { return w->label() == label; });
    if (it == windows.end()) return;
    gone = std::move(*it);
    windows.erase(it);
  }
  gone.reset();  // the native window goes here, outside the lock
  emit("webview-window-destroyed", Json{{"label", label}});
}

// Returns copies, so a caller can go through the labels without the lock while windows open and
// close.
std::vector<std::string> Shell::window_labels() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> labels;
  for (const auto& w : impl_->windows) labels.push_back(w->label());
  return labels;
}

namespace {

// Runs on the main thread; target empty means every window.
void deliver(Shell& shell, EventListeners& listeners, const std::string& target,
             const std::string& event, const std::string& script) {
  // Each window is looked up again by label inside the loop, because an earlier step may have
  // closed it since the labels were copied.
  for (const std::string& label : shell.window_labels()) {
    if (!target.empty() && label != target) continue;
    if (!listeners.has_listener(label, event)) continue;
    // A page that cannot take the event misses it; the others still get it.
    if (platform::Window* w = shell.window(label)) (void)w->eval_script(script);
  }
}

}  // namespace

// The payload becomes text before this returns, so the caller may change or drop it at once
// although delivery happens later.
void Shell::emit(const std::string& event, const Json& payload) {
  post_event("", event, delivery_script(event, ascii_json(payload)));
}

void Shell::emit_ordered(const std::string& event, const OrderedJson& payload) {
  post_event("", event, delivery_script(event, ascii_json(payload)));
}

void Shell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  // post_event takes an empty target to mean every window, so an empty label must stop here or a
  // private event would go to all of them.
  if (label.empty()) return;
  post_event(label, event, delivery_script(event, ascii_json(payload)));
}

void Shell::post_event(const std::string& target, const std::string& event, std::string script) {
  std::weak_ptr<int> alive = impl_->alive;
  platform_.loop().post([this, alive, target, event, script = std::move(script)] {
    // expired() does not keep the Shell alive for the rest of the task, so the Shell must be
    // destroyed on the loop's own thread.
    if (alive.expired()) return;
    deliver(*this, *impl_->listeners, target, event, script);
  });
}

platform::SchemeResponse Shell::handle_app_request(const platform::SchemeRequest& request) {
  return serve_app_request(config_, request);
}

platform::SchemeResponse Shell::handle_asset_request(const platform::SchemeRequest& request) {
  // The scope folder is worked out from the configured pattern for each request.
  return serve_asset_request(
      asset_scope_root(config_.asset_scope_pattern, platform_.paths().app_data), request);
}

void Shell::handle_ipc(const platform::IpcOrigin& origin, const std::string& message,
                       std::function<void(std::string)> reply_text) {
  // Reply copies share this object, so a plugin may keep one and answer after handle_ipc has
  // returned.
  auto once = std::make_shared<ReplyOnce>(std::move(reply_text));
  Reply reply = [once](Result<Json> result) { once->answer(result); };

  if (nested_deeper_than(message, kMaxBridgeNesting))
    return reply(make_error("invalid bridge message"));
  // With exceptions turned off, bad JSON gives a discarded value. That matters because run_guarded
  // is not yet in place to catch a throw.
  const Json request = Json::parse(message, nullptr, false);
  if (request.is_discarded() || !request.is_object())
    return reply(make_error("invalid bridge message"));
  // The relay puts the token in front of the page's own members, and the parser keeps the last of
  // two equal keys, so a page that adds its own "token" only spoils its message. The type test
  // comes first because get_ref throws on a value that is not a string.
  auto token = request.find("token");
  if (token == request.end() || !token->is_string() ||
      !equal_secret(token->get_ref<const std::string&>(), impl_->token))
    return reply(make_error("invalid bridge token"));
  if (!origin.top_frame || !is_local_page(origin.page_uri))
    return reply(make_error("commands are accepted only from the application's own pages"));
  // The label comes from the platform's account of the sender, not from the message, so a page
  // cannot name another window as its own.
  const std::string& label = origin.window_label;
  if (!window(label)) return reply(make_error("unknown window '" + label + "'"));

  // A fresh page announces itself: the listeners of the previous page are gone.
  if (auto bridge = request.find("bridge"); bridge != request.end()) {
    if (*bridge != "loaded") return reply(make_error("invalid bridge message"));
    // The bridge script posts this message before the page can call listen, so only listeners of
    // the earlier page are dropped.
    impl_->listeners->clear_window(label);
    return reply(Json());
  }

  auto cmd_field = request.find("cmd");
  if (cmd_field == request.end() || !cmd_field->is_string())
    return reply(make_error("invalid bridge message: no command"));
  const std::string cmd = cmd_field->get<std::string>();
  once->set_command(cmd);
  Json args = Json::object();
  // Missing and null args both become an empty object, and other types are refused, so handlers
  // can count on an object.
  if (auto a = request.find("args"); a != request.end() && !a->is_null()) {
    if (!a->is_object())
      return reply(make_error("invalid args for command " + cmd + ": expected an object"));
    args = *a;
  }

  // Turns an exception into an error answer. If the handler had already replied before it threw,
  // ReplyOnce drops the second answer.
  auto run_guarded = [&](auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      reply(make_error(e.what()));
    } catch (...) {
      reply(make_error(cmd + " failed"));
    }
  };

  if (cmd.compare(0, kPluginPrefix.size(), kPluginPrefix) != 0) {
    ProgramDispatch dispatch;
    {
      // Copied so that the dispatch runs without the lock and can itself use methods such as
      // window().
      std::lock_guard lock(impl_->mutex);
      dispatch = impl_->dispatch;
    }
    if (!dispatch) return reply(make_error("Command " + cmd + " not found"));
    run_guarded([&] { dispatch(*this, Invocation{label, cmd, std::move(args)}, reply); });
    return;
  }

  // "plugin:event|listen" leaves "event|listen", which splits at the first bar into the plugin
  // "event" and the op "listen".
  const std::string id = cmd.substr(kPluginPrefix.size());
  const auto bar = id.find('|');
  // A malformed id, a missing plugin and a command nobody is granted share this answer, so the
  // page cannot tell them apart.
  const Error unknown = make_error("unknown command " + cmd);
  if (bar == std::string::npos || bar == 0 || bar + 1 == id.size()) return reply(unknown);
  const std::string name = id.substr(0, bar);
  const std::string op = id.substr(bar + 1);
  Plugin* target = plugin(name);
  // A command no window could ever be granted does not exist for pages.
  if (!target || config_.permissions.commands.find(id) == config_.permissions.commands.end())
    return reply(unknown);

  run_guarded([&] {
    // The plugin picks the URL to be checked from the arguments, so this must come before args is
    // moved into the call. It is inside the guard because plugin code may throw.
    const std::string url = target->scope_url(op, args);
    switch (check_permission(config_.permissions, id, label, true, url)) {
      case PermissionVerdict::NotGranted:
        // This leaves only the lambda, but that is enough to keep a refused command from reaching
        // call.
        return reply(make_error(id + " not allowed on window '" + label + "'"));
      case PermissionVerdict::OutOfScope:
        return reply(make_error(id + " not allowed for this URL"));
      case PermissionVerdict::Allowed: break;
    }
    target->call(op, CallContext{*this, label, std::move(args)}, reply);
  });
}

std::string Shell::bridge_script(const std::string& window_label) {
  std::string script = kBridgeScript;
  static constexpr std::string_view kLabel = "@LABEL@";
  // The label goes in as a complete JSON string, quotes included, so a quote or backslash in it
  // cannot break the script. Only the first marker is replaced, and replace throws if the marker
  // is missing, so the template must contain it exactly once.
  script.replace(script.find(kLabel), kLabel.size(),
                 Json(window_label).dump(-1, ' ', true, Json::error_handler_t::replace));
  return script;
}

std::string Shell::bridge_relay_script() {
  std::string script = kBridgeRelayScript;
  static constexpr std::string_view kToken = "@TOKEN@";
  // Here the quotes are part of the template and the token is inserted bare, which works because
  // hex digits need no escaping.
  script.replace(script.find(kToken), kToken.size(), impl_->token);
  return script;
}

// An empty page has no bridge either: the main frame shows our pages only.
bool Shell::allow_navigation(const std::string& /*window_label*/, const std::string& uri) {
  // The same test handle_ipc applies to a sender's page, so the two agree on what counts as one of
  // our pages.
  return is_local_page(uri);
}

}  // namespace nolu::shell
