/*
 * Exercises the shell as a whole on a fake platform: requests, permissions, events, windows,
 * navigation and asset loading. A request enters through handle_ipc with an origin, a message text
 * and a reply function, and has to pass the token, origin and permission checks before a plugin or
 * the program's dispatch function sees it. Events go the other way: they are queued on the
 * platform's loop and reach a window as a script once the loop runs. The tests therefore run the
 * loop before they look at what a window received.
 */
#include "shell/shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "app/startup.h"
#include "platform/fake/fake_platform.h"
#include "shell/plugins/plugins.h"
#include "test_support.h"

namespace nolu {
namespace {

using platform::IpcOrigin;
using platform::Screen;
using platform::fake::FakePlatform;
using platform::fake::FakeWindow;

const std::vector<std::string> kLabels = {"main", "wallpaper", "tray-panel"};

using test::TempDir;

// All grants built here are limited to local pages. A scope is passed only for test|fetch; the
// other commands carry no URL to check.
shell::Grant grant(std::vector<std::string> windows, std::optional<shell::UrlScope> scope = {}) {
  shell::Grant g;
  g.windows = std::move(windows);
  g.local_only = true;
  g.scope = std::move(scope);
  return g;
}

// Builds the configuration that most expectations below rely on: three hidden windows and a table
// of granted commands. Changing a label, title or grant here changes the expected replies in
// several tests.
shell::ApplicationConfiguration make_config() {
  shell::ApplicationConfiguration config;
  config.package.product_name = "Nolu";
  config.package.version_text = "0.1.5";
  config.package.identifier = "com.nolu.app";
  for (const auto& label : kLabels) {
    platform::WindowDefinition def;
    def.label = label;
    def.page = label == "main" ? "index.html" : label + ".html";
    def.title = "Title of " + label;
    def.visible = false;
    config.windows.push_back(def);
  }
  // Keys are written without the "plugin:" prefix that messages carry. A command missing from this
  // table is answered as unknown, while one granted only to other windows is answered as not
  // allowed.
  auto& table = config.permissions.commands;
  for (const char* id : {"window|show",
                         "window|hide",
                         "window|is_visible",
                         "window|outer_size",
                         "window|inner_position",
                         "window|set_position",
                         "window|set_size",
                         "window|scale_factor",
                         "window|current_monitor",
                         "window|primary_monitor",
                         "window|available_monitors",
                         "window|title",
                         "window|set_fullscreen",
                         "window|set_ignore_cursor_events",
                         "window|start_dragging",
                         "event|emit",
                         "event|emit_to",
                         "event|listen",
                         "event|unlisten",
                         "app|version",
                         "app|name",
                         "app|identifier",
                         "os|platform",
                         "test|echo",
                         "test|throw",
                         "test|throw_after_reply",
                         "test|later",
                         "test|drop"})
    table[id] = {grant(kLabels)};
  // window|frobnicate is granted although the window plugin has no such operation, so that a
  // request can get past the permission check and reach the plugin's own refusal.
  for (const char* id : {"window|close", "window|frobnicate", "process|restart"})
    table[id] = {grant({"main"})};
  // Two separate grants for one command: tray-panel appears only in the second, so its request
  // succeeds only if the search goes on past the first.
  table["process|exit"] = {grant({"main"}), grant({"tray-panel"})};
  table["test|fetch"] = {grant(kLabels, shell::UrlScope{{"https://media.example/*"}})};
  return config;
}

// A plugin whose operations misbehave on purpose.
class TestPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "test"; }
  // Gives the shell the URL to hold against the grant's scope. Only fetch has one; the others
  // return an empty string, as does a fetch without a "url" argument.
  std::string scope_url(std::string_view op, const Json& args) const override {
    return op == "fetch" ? args.value("url", "") : "";
  }
  void call(std::string_view op, const shell::CallContext& ctx, shell::Reply reply) override {
    if (op == "echo" || op == "fetch") return reply(ctx.args);
    if (op == "throw") throw std::runtime_error("plugin exploded");
    // The answer goes out before the exception, so the request must end with "first" alone and the
    // late failure must not add a second reply.
    if (op == "throw_after_reply") {
      reply(Json("first"));
      throw std::runtime_error("late failure");
    }
    // Storing a copy keeps the request open after call() returns, until a test answers it through
    // held.
    if (op == "later") {
      held = reply;
      return;
    }
    // Nothing keeps the reply here, so the request ends unanswered and the shell has to produce an
    // error in its place.
    if (op == "drop") return;
  }
  shell::Reply held;
};

// Collects the reply texts of one request; shared so late replies stay safe.
struct Replies {
  std::mutex mutex;
  std::vector<std::string> texts;
  std::vector<Json> parsed() {
    // Some tests answer from a worker thread, which appends to texts directly, so both reading and
    // writing take the lock.
    std::lock_guard lock(mutex);
    std::vector<Json> out;
    for (const auto& t : texts) out.push_back(Json::parse(t));
    return out;
  }
};

std::function<void(std::string)> sink(const std::shared_ptr<Replies>& replies) {
  return [replies](std::string text) {
    std::lock_guard lock(replies->mutex);
    replies->texts.push_back(std::move(text));
  };
}

// The two reply shapes a page can get. ok(nullptr) is the answer of an operation that has nothing
// to return.
Json ok(Json value) { return Json{{"ok", true}, {"value", std::move(value)}}; }
Json err(const std::string& text) { return Json{{"ok", false}, {"error", text}}; }

// Has to match the start of the shell's delivery script character for character, because
// deliveries() skips a script that begins differently.
constexpr std::string_view kDeliverPrefix = "window.__NOLU_IPC__&&window.__NOLU_IPC__.__deliver(";

// The {"event","payload"} messages delivered to a window, in order.
std::vector<Json> deliveries(const FakeWindow& window) {
  std::vector<Json> out;
  for (const auto& script : window.scripts()) {
    // The order of the two tests matters: an empty script already fails the prefix comparison, so
    // back() is not called on an empty string.
    if (script.compare(0, kDeliverPrefix.size(), kDeliverPrefix) != 0 || script.back() != ')')
      continue;
    // Cuts off the prefix and the closing parenthesis, which leaves the JSON argument.
    out.push_back(Json::parse(
        script.substr(kDeliverPrefix.size(), script.size() - kDeliverPrefix.size() - 1)));
  }
  return out;
}

// Sets up a shell with the program's plugins, the test plugin and the three windows. The members
// are declared in the order they depend on each other: the platform needs the temporary directory,
// and the shell needs the platform and the configuration. They are destroyed in reverse, so the
// shell goes before what it was built on.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : platform_(tmp_.path), shell_(platform_, config_) {
    app::register_plugins(shell_);
    auto plugin = std::make_unique<TestPlugin>();
    // The raw pointer is taken before ownership moves to the shell, and is valid as long as shell_
    // lives.
    test_plugin_ = plugin.get();
    shell_.add_plugin(std::move(plugin));
    shell_.set_dispatch(app::invoke_handler);
    EXPECT_TRUE(shell_.create_windows().ok());
    std::smatch match;
    // Kept in a named variable because the match results point into this string. The token, 32
    // lowercase hex digits, is read from the relay script, as a request without it is refused.
    const std::string script = shell_.bridge_relay_script();
    EXPECT_TRUE(std::regex_search(script, match, std::regex("var token = \"([0-9a-f]{32})\"")));
    token_ = match[1];
  }

  std::string message(const std::string& cmd, const Json& args = Json::object()) const {
    return Json{{"token", token_}, {"cmd", cmd}, {"args", args}}.dump();
  }

  // Sends from the window's own page and returns every reply after the loop ran.
  std::vector<Json> send_from(const IpcOrigin& origin, const std::string& text) {
    auto replies = std::make_shared<Replies>();
    shell_.handle_ipc(origin, text, sink(replies));
    platform_.loop().run_pending();
    return replies->parsed();
  }

  // Also checks that the request got exactly one reply, so tests that use it cover that rule too.
  // With no reply it returns a null value, which fails the caller's comparison instead of indexing
  // an empty vector.
  Json call(const std::string& label, const std::string& cmd, const Json& args = Json::object()) {
    auto replies = send_from(origin(label), message(cmd, args));
    EXPECT_EQ(replies.size(), 1u) << cmd;
    return replies.empty() ? Json() : replies[0];
  }

  // The address of the window's own page, following the same naming as make_config: "main" gives
  // index.html, "wallpaper" gives wallpaper.html. The last field is true for the page itself; the
  // iframe case below passes false.
  static IpcOrigin origin(const std::string& label) {
    const std::string page = label == "main" ? "index.html" : label + ".html";
    return IpcOrigin{label, "nolu://localhost/" + page, true};
  }

  // Meant for windows that have been created, since the pointer is dereferenced directly.
  FakeWindow& fake(const std::string& label) { return *platform_.window(label); }

  TempDir tmp_;
  shell::ApplicationConfiguration config_ = make_config();
  FakePlatform platform_;
  shell::Shell shell_;
  TestPlugin* test_plugin_ = nullptr;
  std::string token_;
};

// Commands without the "plugin:" prefix go to the dispatch function and need no grant, so their
// only error here is "not found". Prefixed commands go through the permission table first. An
// operation without a grant and a granted one the plugin lacks give the same text, so the reply
// does not tell a page which of the two it met.
TEST_F(ShellTest, RoutesEveryRequestToExactlyOneReply) {
  struct Case {
    const char* name;
    IpcOrigin from;
    std::string text;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"program command without a handler", origin("main"), message("foo"),
       err("Command foo not found")},
      {"program commands are open to every window", origin("wallpaper"), message("native_player_x"),
       err("Command native_player_x not found")},
      {"granted plugin command", origin("wallpaper"), message("plugin:test|echo", {{"a", 1}}),
       ok({{"a", 1}})},
      {"main-only command from an auxiliary window", origin("wallpaper"),
       message("plugin:window|close"), err("window|close not allowed on window 'wallpaper'")},
      {"second grant of the same command", origin("tray-panel"), message("plugin:process|exit"),
       ok(nullptr)},
      {"unknown plugin", origin("main"), message("plugin:nope|x"),
       err("unknown command plugin:nope|x")},
      {"operation no window is granted", origin("main"), message("plugin:window|explode"),
       err("unknown command plugin:window|explode")},
      {"granted operation the plugin lacks", origin("main"), message("plugin:window|frobnicate"),
       err("unknown command plugin:window|frobnicate")},
      {"command without an operation", origin("main"), message("plugin:test"),
       err("unknown command plugin:test")},
      {"scoped command inside its scope", origin("main"),
       message("plugin:test|fetch", {{"url", "https://media.example/a.jpg"}}),
       ok({{"url", "https://media.example/a.jpg"}})},
      {"scoped command outside its scope", origin("main"),
       message("plugin:test|fetch", {{"url", "https://evil.example/a.jpg"}}),
       err("test|fetch not allowed for this URL")},
      {"wrong token", origin("main"),
       Json{{"token", std::string(32, '0')}, {"cmd", "plugin:test|echo"}}.dump(),
       err("invalid bridge token")},
      {"no token", origin("main"), Json{{"cmd", "plugin:test|echo"}}.dump(),
       err("invalid bridge token")},
      {"remote page", IpcOrigin{"main", "https://evil.example/", true}, message("plugin:test|echo"),
       err("commands are accepted only from the application's own pages")},
      {"look-alike host", IpcOrigin{"main", "nolu://localhost.evil.example/", true},
       message("plugin:test|echo"),
       err("commands are accepted only from the application's own pages")},
      {"iframe of our page", IpcOrigin{"main", "nolu://localhost/index.html", false},
       message("plugin:test|echo"),
       err("commands are accepted only from the application's own pages")},
      {"unknown window", IpcOrigin{"ghost", "nolu://localhost/index.html", true},
       message("plugin:test|echo"), err("unknown window 'ghost'")},
      {"not JSON", origin("main"), "{oops", err("invalid bridge message")},
      {"args not an object", origin("main"),
       Json{{"token", token_}, {"cmd", "plugin:test|echo"}, {"args", 5}}.dump(),
       err("invalid args for command plugin:test|echo: expected an object")},
      {"missing args become an object", origin("main"),
       Json{{"token", token_}, {"cmd", "plugin:test|echo"}}.dump(), ok(Json::object())},
      {"plugin throws", origin("main"), message("plugin:test|throw"), err("plugin exploded")},
      {"plugin throws after answering", origin("main"), message("plugin:test|throw_after_reply"),
       ok("first")},
      {"plugin never answers", origin("main"), message("plugin:test|drop"),
       err("plugin:test|drop ended without an answer")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto replies = send_from(c.from, c.text);
    // Stops the test when the count is wrong, because replies[0] must exist for the next line.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], c.expected);
  }
}

TEST_F(ShellTest, DeeplyNestedMessagesAreRefusedWhole) {
  // An echo of args holding `depth` nested arrays, written as text: a parsed
  // value that deep could not even be built here.
  auto nested = [&](std::size_t depth, const std::string& inner = "") {
    return R"({"token":")" + token_ + R"(","cmd":"plugin:test|echo","args":{"a":)" +
           std::string(depth, '[') + inner + std::string(depth, ']') + "}}";
  };
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  // The message object and args add two levels of their own: 126 arrays make 128 levels and pass,
  // 127 make 129 and are refused. The last row hides its brackets in a string that also holds an
  // escaped quote; a counter that took this quote for the end of the string would count the brace
  // after it.
  const std::vector<Case> cases = {
      {"a hundred thousand levels", nested(100000), true},
      {"just past the bound", nested(127), true},
      {"unbalanced opening brackets", nested(0, std::string(100000, '{')), true},
      {"at the bound", nested(126), false},
      {"brackets inside a string do not count",
       nested(1, "\"" + std::string(100000, '[') + "\\\"{\""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto replies = send_from(origin("main"), c.text);
    ASSERT_EQ(replies.size(), 1u);
    // An accepted echo can be a hundred thousand characters long, so only its ok flag is compared
    // and the failure text is cut to 200 characters.
    if (c.refused)
      EXPECT_EQ(replies[0], err("invalid bridge message"));
    else
      EXPECT_EQ(replies[0].value("ok", false), true) << replies[0].dump().substr(0, 200);
  }
  // An ordinary request must still work after the refused ones.
  EXPECT_EQ(call("main", "plugin:app|name"), ok("Nolu"));
}

TEST_F(ShellTest, ProgramCommandAnsweredLaterFromAnotherThreadRepliesOnce) {
  shell::Reply held;
  shell::Invocation seen;
  // Replaces the fixture's dispatch function. Moving the reply into held leaves the request open
  // when handle_ipc returns, which is why no reply is expected yet.
  shell_.set_dispatch([&](shell::Shell&, shell::Invocation invocation, shell::Reply reply) {
    seen = std::move(invocation);
    held = std::move(reply);
  });
  auto replies = std::make_shared<Replies>();
  shell_.handle_ipc(origin("wallpaper"), message("download_video", {{"videoId", "v1"}}),
                    sink(replies));
  EXPECT_TRUE(replies->parsed().empty());
  EXPECT_EQ(seen.window_label, "wallpaper");
  EXPECT_EQ(seen.command, "download_video");
  EXPECT_EQ(seen.args, (Json{{"videoId", "v1"}}));

  // The worker owns the reply and calls it twice. Only the first call may reach the sink; "too
  // late" has to be dropped.
  std::thread worker([reply = std::move(held)] {
    reply(Json("/cache/v1.mp4"));
    reply(make_error("too late"));
  });
  // The join makes sure the worker has finished before the replies are read. The loop is not run
  // here, so the answer must arrive without its help.
  worker.join();
  EXPECT_EQ(replies->parsed(), std::vector<Json>{ok("/cache/v1.mp4")});
}

TEST_F(ShellTest, HeldPluginReplyAnsweredFromAnotherThread) {
  auto replies = std::make_shared<Replies>();
  shell_.handle_ipc(origin("main"), message("plugin:test|later"), sink(replies));
  EXPECT_TRUE(replies->parsed().empty());
  // Moves the reply out of the plugin, so the worker answers a request whose call() returned long
  // before.
  std::thread worker([reply = std::move(test_plugin_->held)] { reply(Json(7)); });
  worker.join();
  EXPECT_EQ(replies->parsed(), std::vector<Json>{ok(7)});
}

TEST_F(ShellTest, EventsReachOnlyListeningWindowsInOrder) {
  // listen answers with an id, which unlisten needs further down.
  const Json id = call("main", "plugin:event|listen", {{"event", "ping"}})["value"];
  ASSERT_TRUE(id.is_number_unsigned());
  call("wallpaper", "plugin:event|listen", {{"event", "ping"}});
  call("tray-panel", "plugin:event|listen", {{"event", "other"}});

  // Of these four events, n=1 and payload 4 go to both "ping" listeners, n=2 only to wallpaper,
  // and n=3 to nobody, since tray-panel listens for "other". Naming a window does not get round
  // the need to listen. That leaves two deliveries for main and three for wallpaper.
  shell_.emit("ping", {{"n", 1}});
  shell_.emit_to("wallpaper", "ping", {{"n", 2}});
  shell_.emit_to("tray-panel", "ping", {{"n", 3}});
  EXPECT_EQ(call("tray-panel", "plugin:event|emit", {{"event", "ping"}, {"payload", 4}}),
            ok(nullptr));
  platform_.loop().run_pending();

  const Json p1 = {{"event", "ping"}, {"payload", {{"n", 1}}}};
  const Json p2 = {{"event", "ping"}, {"payload", {{"n", 2}}}};
  const Json p4 = {{"event", "ping"}, {"payload", 4}};
  EXPECT_EQ(deliveries(fake("main")), (std::vector<Json>{p1, p4}));
  EXPECT_EQ(deliveries(fake("wallpaper")), (std::vector<Json>{p1, p2, p4}));
  EXPECT_TRUE(deliveries(fake("tray-panel")).empty());

  // Unlisten stops delivery to that window only.
  EXPECT_EQ(call("main", "plugin:event|unlisten", {{"event", "ping"}, {"id", id}}), ok(nullptr));
  shell_.emit("ping", 5);
  platform_.loop().run_pending();
  // main stays at its two earlier deliveries, while wallpaper goes from three to four.
  EXPECT_EQ(deliveries(fake("main")).size(), 2u);
  EXPECT_EQ(deliveries(fake("wallpaper")).size(), 4u);
}

TEST_F(ShellTest, PageLoadForgetsItsListeners) {
  call("main", "plugin:event|listen", {{"event", "ping"}});
  // This message has a "bridge" key in place of "cmd" and tells the shell that the window loaded a
  // page. The handlers of the previous page are gone by then, so its listeners must be dropped as
  // well.
  auto replies = send_from(origin("main"), Json{{"token", token_}, {"bridge", "loaded"}}.dump());
  EXPECT_EQ(replies, std::vector<Json>{ok(nullptr)});
  shell_.emit("ping", 1);
  platform_.loop().run_pending();
  EXPECT_TRUE(deliveries(fake("main")).empty());
}

TEST_F(ShellTest, EventsEmittedOnOtherThreadsArriveInEmitOrder) {
  call("main", "plugin:event|listen", {{"event", "tick"}});
  std::thread emitter([&] {
    // The thread only queues the events. The scripts reach the window later, when the test's own
    // thread runs the loop.
    for (int i = 0; i < 200; ++i) shell_.emit("tick", i);
  });
  emitter.join();
  EXPECT_TRUE(fake("main").scripts().empty());  // nothing runs before the loop does
  platform_.loop().run_pending();
  const auto got = deliveries(fake("main"));
  // Must hold before the loop below, which indexes up to got[199].
  ASSERT_EQ(got.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[i]["payload"], i);
}

// Covers a missing key, a forbidden character (the space in "a b") and a wrong type: the id "1" is
// a string and is refused, not converted to a number.
TEST_F(ShellTest, EventArgumentsAreChecked) {
  EXPECT_EQ(call("main", "plugin:event|listen"),
            err("command plugin:event|listen missing required key event"));
  EXPECT_EQ(
      call("main", "plugin:event|emit", {{"event", "a b"}}),
      err("invalid event name 'a b': only letters, digits, '-', '/', ':' and '_' are allowed"));
  EXPECT_EQ(call("main", "plugin:event|unlisten", {{"event", "a"}, {"id", "1"}}),
            err("invalid args `id` for command `plugin:event|unlisten`: invalid type: string, "
                "expected a non-negative integer"));
}

TEST_F(ShellTest, DeliveredScriptIsAsciiEvenForOtherText) {
  call("main", "plugin:event|listen", {{"event", "t"}});
  // The payload mixes a line separator, a two-byte UTF-8 letter and a closing script tag. The
  // first two must be escaped in the script, and parsing it must give back the same text.
  shell_.emit("t", "line\u2028sep \xC3\xA9 </script>");
  platform_.loop().run_pending();
  const auto scripts = fake("main").scripts();
  ASSERT_EQ(scripts.size(), 1u);
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and would
  // pass the comparison.
  for (char c : scripts[0]) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_EQ(deliveries(fake("main"))[0]["payload"], "line\u2028sep \xC3\xA9 </script>");
}

TEST_F(ShellTest, EventsQueuedBeforeTheShellGoesAreDropped) {
  {
    // A second shell on the fixture's platform; the inner scope destroys it while its event is
    // still waiting in the loop.
    shell::ApplicationConfiguration config = make_config();
    shell::Shell shell(platform_, config);
    shell.emit("x", 1);
  }
  // The count of one shows that the queued task outlives the shell and still runs, so it has to
  // find out that the shell is gone without touching it.
  EXPECT_EQ(platform_.loop().run_pending(), 1u);
}

TEST_F(ShellTest, CreatesWindowsInOrderAllHidden) {
  EXPECT_EQ(platform_.created_windows(), kLabels);
  EXPECT_EQ(shell_.window_labels(), kLabels);
  for (const auto& label : kLabels) {
    EXPECT_FALSE(fake(label).is_visible()) << label;
    // The shell hands out the platform's own window object, so the pointers are equal; an unknown
    // label gives null.
    EXPECT_EQ(shell_.window(label), platform_.window(label));
  }
  EXPECT_EQ(shell_.window("nope"), nullptr);
}

TEST(ShellCreateWindows, FailureNamesTheWindowAndStops) {
  TempDir tmp;
  shell::ApplicationConfiguration config = make_config();
  FakePlatform platform(tmp.path);
  // Has to be set before create_windows. main comes first and succeeds, wallpaper fails, and
  // tray-panel is not tried, so only main is listed as created.
  platform.fail_window("wallpaper", "no display");
  shell::Shell shell(platform, config);
  Status status = shell.create_windows();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "failed to create window 'wallpaper': no display");
  EXPECT_EQ(platform.created_windows(), std::vector<std::string>{"main"});
}

TEST_F(ShellTest, BridgeScriptCarriesTheApiButNotTheSecret) {
  // There are two scripts: this one gives the page its API and carries the window's label, the
  // relay holds the token and talks to the native handler. The name nolu-ipc-request occurs in
  // both, as that is where they meet.
  const std::string script = shell_.bridge_script("main");
  for (const char* part : {"window.__NOLU_IPC__", "\"invoke\"", "\"listen\"", "\"emit\"",
                           "\"emitTo\"", "\"__deliver\"", "plugin:event|listen",
                           "plugin:event|unlisten", "writable: false", "nolu-ipc-request"})
    EXPECT_NE(script.find(part), std::string::npos) << part;
  EXPECT_NE(script.find("var label = \"main\";"), std::string::npos);
  EXPECT_NE(shell_.bridge_script("wallpaper").find("var label = \"wallpaper\";"),
            std::string::npos);
  // The page's world never sees the handler or the token: only the relay does.
  EXPECT_EQ(script.find("messageHandlers"), std::string::npos);
  EXPECT_EQ(script.find(token_), std::string::npos);
  const std::string relay = shell_.bridge_relay_script();
  for (const char* part : {"window.webkit.messageHandlers.nolu", "nolu-ipc-request",
                           "nolu-ipc-reply", "nolu-ipc-ready"})
    EXPECT_NE(relay.find(part), std::string::npos) << part;
  // One secret per launch.
  EXPECT_EQ(shell_.bridge_relay_script(), relay);
  // Even with the same configuration, another shell must draw a token of its own.
  shell::ApplicationConfiguration other_config = make_config();
  shell::Shell other(platform_, other_config);
  EXPECT_EQ(other.bridge_relay_script().find(token_), std::string::npos);
}

TEST_F(ShellTest, NavigationStaysOnOurPages) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"nolu://localhost/index.html", true},
      {"nolu://localhost/settings?tab=1", true},
      {"nolu://localhost", true},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"https://www.youtube.com/watch?v=x", false},
      {"nolu://localhost.evil.example/index.html", false},
      {"nolu://localhost@evil.example/", false},
      {"file:///etc/passwd", false},
      {"about:blank#x", false},
      {"", false},
  };
  for (const auto& [uri, allowed] : cases)
    EXPECT_EQ(shell_.allow_navigation("main", uri), allowed) << uri;
}

TEST_F(ShellTest, WindowOperationsSpeakPhysicalPixels) {
  // With a scale of 2, the fake's 800x600 logical window is reported as 1600x1200.
  fake("wallpaper").set_scale_factor(2.0);
  EXPECT_EQ(call("main", "plugin:window|outer_size", {{"label", "wallpaper"}}),
            ok({{"width", 1600}, {"height", 1200}}));
  EXPECT_EQ(call("wallpaper", "plugin:window|set_position", {{"x", 200}, {"y", 101}}), ok(nullptr));
  // Physical 200,101 divided by 2 is 100,50.5. The half must be kept: rounding it would make
  // inner_position answer 100 or 102 instead of 101.
  EXPECT_EQ(fake("wallpaper").outer_position(), (platform::Point{100, 50.5}));
  EXPECT_EQ(call("wallpaper", "plugin:window|inner_position"), ok({{"x", 200}, {"y", 101}}));
  // The logical flag skips the division, so 360x617 arrives unchanged instead of as 180x308.5.
  EXPECT_EQ(call("wallpaper", "plugin:window|set_size",
                 {{"width", 360}, {"height", 617}, {"logical", true}}),
            ok(nullptr));
  EXPECT_EQ(fake("wallpaper").outer_size(), (platform::Size{360, 617}));
  EXPECT_EQ(call("wallpaper", "plugin:window|set_size", {{"width", 0}, {"height", 10}}),
            err("invalid window size 0x10"));
  EXPECT_EQ(call("main", "plugin:window|scale_factor", {{"label", "wallpaper"}}), ok(2.0));
}

TEST_F(ShellTest, WindowOperationsTargetTheCallerUnlessLabelled) {
  // Without a label the operation acts on the calling window; with one, on the window named, even
  // if another window calls.
  EXPECT_EQ(call("tray-panel", "plugin:window|show"), ok(nullptr));
  EXPECT_TRUE(fake("tray-panel").is_visible());
  EXPECT_EQ(call("tray-panel", "plugin:window|show", {{"label", "main"}}), ok(nullptr));
  EXPECT_TRUE(fake("main").is_visible());
  EXPECT_EQ(call("main", "plugin:window|is_visible", {{"label", "wallpaper"}}), ok(false));
  EXPECT_EQ(call("main", "plugin:window|title"), ok("Title of main"));
  EXPECT_EQ(call("main", "plugin:window|hide", {{"label", "youtube-auth"}}),
            err("youtube-auth window not found"));
  EXPECT_EQ(call("main", "plugin:window|close"), ok(nullptr));
  // main was made visible above, so being hidden now is the effect of close. The window object
  // still exists and can be asked.
  EXPECT_FALSE(fake("main").is_visible());
}

TEST_F(ShellTest, FullscreenClickThroughAndDraggingReachTheWindow) {
  EXPECT_EQ(call("main", "plugin:window|set_fullscreen", {{"label", "wallpaper"}, {"value", true}}),
            ok(nullptr));
  EXPECT_TRUE(fake("wallpaper").is_fullscreen());
  EXPECT_EQ(call("wallpaper", "plugin:window|set_fullscreen", {{"value", false}}), ok(nullptr));
  EXPECT_FALSE(fake("wallpaper").is_fullscreen());
  const Json missing = call("main", "plugin:window|set_fullscreen");
  // The default is true so that a reply without an "ok" key fails the test. A missing value must
  // be an error, not a silent on or off.
  EXPECT_FALSE(missing.value("ok", true));
  EXPECT_NE(missing.value("error", "").find("value"), std::string::npos) << missing.dump();

  EXPECT_EQ(call("tray-panel", "plugin:window|set_ignore_cursor_events", {{"value", true}}),
            ok(nullptr));
  EXPECT_TRUE(fake("tray-panel").ignores_cursor_events());
  EXPECT_FALSE(fake("wallpaper").ignores_cursor_events());

  // Forgets the calls recorded so far, so the list below holds start_dragging alone.
  fake("main").clear_calls();
  EXPECT_EQ(call("main", "plugin:window|start_dragging"), ok(nullptr));
  EXPECT_EQ(fake("main").calls(), std::vector<std::string>{"start_dragging"});
  // The platform's error text must reach the page unchanged.
  fake("main").fail("start_dragging", "a hidden window cannot be moved");
  EXPECT_EQ(call("main", "plugin:window|start_dragging"), err("a hidden window cannot be moved"));
}

TEST_F(ShellTest, MonitorsAreReportedInPhysicalPixels) {
  Screen left;
  left.name_ = "DP-1";
  left.frame = {0, 0, 1440, 900};
  left.work_area = {0, 25, 1440, 875};
  left.scale_factor = 2.0;
  Screen right;
  right.name_ = "HDMI-1";
  right.frame = {1440, 0, 1920, 1080};
  right.work_area = {1440, 0, 1920, 1080};
  right.primary = true;
  platform_.set_screens({left, right});
  // Everything on the left screen is doubled: 1440x900 becomes 2880x1800, and the work area's top
  // of 25 and height of 875 become 50 and 1750. The right screen has scale 1, so its numbers stay
  // as they are.
  const Json left_json = {
      {"name", "DP-1"},
      {"position", {{"x", 0}, {"y", 0}}},
      {"size", {{"width", 2880}, {"height", 1800}}},
      {"scaleFactor", 2.0},
      {"workArea",
       {{"position", {{"x", 0}, {"y", 50}}}, {"size", {{"width", 2880}, {"height", 1750}}}}}};
  const Json right_json = {
      {"name", "HDMI-1"},
      {"position", {{"x", 1440}, {"y", 0}}},
      {"size", {{"width", 1920}, {"height", 1080}}},
      {"scaleFactor", 1.0},
      {"workArea",
       {{"position", {{"x", 1440}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}}}}};
  EXPECT_EQ(call("main", "plugin:window|available_monitors"), ok({left_json, right_json}));
  EXPECT_EQ(call("main", "plugin:window|primary_monitor"), ok(right_json));
  // The main window (800x600 at 0,0) lies on the left screen.
  EXPECT_EQ(call("main", "plugin:window|current_monitor"), ok(left_json));
  // The centre decides, not the corner: x is 1300 + 400 = 1700, past the border at 1440, although
  // the left edge still lies on the left screen.
  ASSERT_TRUE(fake("main").set_position({1300, 100}).ok());  // centre on the right screen
  EXPECT_EQ(call("main", "plugin:window|current_monitor"), ok(right_json));
  // The centre is now on neither screen, and the answer is null rather than the nearest one.
  ASSERT_TRUE(fake("main").set_position({5000, 5000}).ok());
  EXPECT_EQ(call("main", "plugin:window|current_monitor"), ok(nullptr));
  // The remaining screen is not marked primary, and it must not be reported as such just because
  // it is the only one.
  platform_.set_screens({left});
  EXPECT_EQ(call("main", "plugin:window|primary_monitor"), ok(nullptr));
}

TEST_F(ShellTest, AppOsAndProcessPlugins) {
  EXPECT_EQ(call("wallpaper", "plugin:app|version"), ok("0.1.5"));
  EXPECT_EQ(call("wallpaper", "plugin:app|name"), ok("Nolu"));
  EXPECT_EQ(call("wallpaper", "plugin:app|identifier"), ok("com.nolu.app"));
  EXPECT_EQ(call("wallpaper", "plugin:os|platform"), ok("linux"));

  // The fake records the exit code instead of ending the test process.
  EXPECT_EQ(call("main", "plugin:process|exit", {{"code", 3}}), ok(nullptr));
  // 2 to the power of 40 does not fit an int. It has to be refused, because cutting it to 32 bits
  // would turn it into exit code 0.
  EXPECT_EQ(call("main", "plugin:process|exit", {{"code", 1LL << 40}}),
            err("exit code 1099511627776 is out of range"));
  EXPECT_EQ(call("wallpaper", "plugin:process|exit"),
            err("process|exit not allowed on window 'wallpaper'"));
  // Only the first request got as far as the platform; the out-of-range code and the call from
  // wallpaper left no trace.
  EXPECT_EQ(platform_.exit_requests(), std::vector<int>{3});

  platform_.fail_relaunch("no executable");
  EXPECT_EQ(call("main", "plugin:process|restart"), err("no executable"));
}

TEST_F(ShellTest, AssetRequestsStayInsideTheScope) {
  // Needs a shell of its own, because make_config sets no asset scope pattern.
  shell::ApplicationConfiguration config = make_config();
  config.asset_scope_pattern = "$APPDATA/videos/**";
  shell::Shell shell(platform_, config);
  const auto videos = platform_.paths().app_data / "videos";
  std::filesystem::create_directories(videos);
  std::ofstream(videos / "a.mp4") << "0123456789";
  // The file really exists, so a refusal has to come from the scope and not from a missing file.
  std::ofstream(tmp_.path / "secret.txt") << "no";

  platform::SchemeRequest inside;
  inside.method = "GET";
  inside.path = (videos / "a.mp4").string();
  inside.uri = "asset://localhost" + inside.path;
  EXPECT_EQ(shell.handle_asset_request(inside).status, 200);

  // Copies the accepted request and changes path and uri together, so the two still name the same
  // file and only the location differs.
  platform::SchemeRequest outside = inside;
  outside.path = (tmp_.path / "secret.txt").string();
  outside.uri = "asset://localhost" + outside.path;
  const int status = shell.handle_asset_request(outside).status;
  // Either status will do; what counts is that the file's content is not served.
  EXPECT_TRUE(status == 403 || status == 404) << status;
}

}  // namespace
}  // namespace nolu
