// Windows on remote pages (the sign-in window) and pages handed to the browser.
#include <gtest/gtest.h>

#include "plugins_support.h"
#include "shell/plugins/plugins.h"

namespace nolu {
namespace {

using plugin_test::Harness;

// Turns a reply into one string, so success and failure can be compared the same way. A command
// that returns nothing shows as "null", the text of a JSON null.
std::string text(const Result<Json>& r) {
  return r.ok() ? r.value().dump() : "error: " + r.error();
}

struct RemoteWindowFixture : ::testing::Test {
  // Registers the main page for the three lifecycle events before a test creates a window, so that
  // `heard` covers the first one too.
  RemoteWindowFixture() {
    for (const char* event :
         {"webview-window-created", "webview-window-error", "webview-window-destroyed"})
      h.listen("main", event);
  }

  // Goes through the plugin command as a call from the main page. The options are taken by value,
  // so `sign_in` stays unchanged from one call to the next.
  Result<Json> create(const std::string& label, Json options) {
    return h.call(*webview, "main", "create_webview_window",
                  {{"label", label}, {"options", std::move(options)}});
  }

  // Lifecycle events the main page heard, as "created auth", "error auth: ...".
  std::vector<std::string> heard() {
    // The lines are grouped by event, not by time: created first, then errors, then destroyed.
    // Expected lists must follow that order even if the events came in another.
    std::vector<std::string> out;
    for (const char* event :
         {"webview-window-created", "webview-window-error", "webview-window-destroyed"}) {
      for (const Json& p : h.delivered("main", event)) {
        // "webview-window-" is 15 characters long, so "webview-window-created" is cut to
        // "created".
        std::string line = std::string(event).substr(15) + " " + p["label"].get<std::string>();
        if (p.contains("error")) line += ": " + p["error"].get<std::string>();
        out.push_back(line);
      }
    }
    return out;
  }

  Harness h;
  std::unique_ptr<shell::Plugin> webview = shell::make_webview_plugin();
  std::unique_ptr<shell::Plugin> window = shell::make_window_plugin();
  const Json sign_in = {{"url", "https://youtube.nolu.test:8443/watch?v=needsSignIn"},
                        {"title", "YouTube ログイン"},
                        {"width", 900},
                        {"height", 720},
                        {"center", true},
                        {"focus", true},
                        {"resizable", true}};
};

TEST_F(RemoteWindowFixture, OpensOnTheRemotePageAndGoesForGoodWhenClosed) {
  ASSERT_EQ(text(create("youtube-auth", sign_in)), "null");
  auto* win = h.platform().window("youtube-auth");
  ASSERT_NE(win, nullptr);
  const platform::WindowDefinition& def = win->definition();
  EXPECT_EQ(def.remote_url, "https://youtube.nolu.test:8443/watch?v=needsSignIn");
  EXPECT_EQ(def.title, "YouTube ログイン");
  EXPECT_EQ(def.width, 900);
  EXPECT_EQ(def.height, 720);
  EXPECT_TRUE(def.centred && def.resizable && def.visible);
  EXPECT_TRUE(win->is_focused());
  EXPECT_EQ(heard(), (std::vector<std::string>{"created youtube-auth"}));

  // The same label again while it is open.
  EXPECT_EQ(text(create("youtube-auth", sign_in)),
            "error: a window labelled 'youtube-auth' already exists");

  // A page closes it: gone, and the label is free again.
  EXPECT_EQ(text(h.call(*window, "main", "close", {{"label", "youtube-auth"}})), "null");
  // Closing a remote window removes it from the shell along with its remote mark, so later
  // commands on the label report it as not found.
  EXPECT_EQ(h.shell().window("youtube-auth"), nullptr);
  EXPECT_FALSE(h.shell().is_remote_window("youtube-auth"));
  EXPECT_EQ(text(h.call(*window, "main", "is_visible", {{"label", "youtube-auth"}})),
            "error: youtube-auth window not found");
  // The refused second create is announced as an error event as well as returned to the caller.
  EXPECT_EQ(heard(), (std::vector<std::string>{
                         "created youtube-auth",
                         "error youtube-auth: a window labelled 'youtube-auth' already exists",
                         "destroyed youtube-auth"}));
  EXPECT_EQ(text(create("youtube-auth", sign_in)), "null");
}

TEST_F(RemoteWindowFixture, TheUsersCloseTakesItAwayOnTheNextLoopTurn) {
  ASSERT_TRUE(create("youtube-auth", sign_in).ok());
  auto* win = h.platform().window("youtube-auth");
  ASSERT_NE(win, nullptr);
  EXPECT_FALSE(win->request_close());  // kept for now: not gone inside its own close request
  EXPECT_NE(h.shell().window("youtube-auth"), nullptr);
  // Runs the removal that the close request left on the loop. Up to this point the label still
  // finds the window, and "destroyed" is expected once the removal is done.
  h.platform().loop().run_pending();
  EXPECT_EQ(h.shell().window("youtube-auth"), nullptr);
  EXPECT_EQ(heard(), (std::vector<std::string>{"created youtube-auth", "destroyed youtube-auth"}));
}

TEST_F(RemoteWindowFixture, RefusesWhatIsNotAWebPageOrALabelOfOurs) {
  struct Case {
    const char* label;
    const char* url;
    const char* error;
  };
  const Case cases[] = {
      {"x", "file:///etc/passwd", "not a web page: file:///etc/passwd"},
      {"x", "javascript:alert(1)", "not a web page: javascript:alert(1)"},
      {"x", "nolu://localhost/index.html", "not a web page: nolu://localhost/index.html"},
      {"x", "https://", "not a web page: https://"},
      {"x", "https:///etc/passwd", "not a web page: https:///etc/passwd"},
      {"main", "https://youtube.nolu.test/", "a window labelled 'main' already exists"},
  };
  for (const Case& c : cases) {
    // A copy, so changing the address here leaves the shared options as they were.
    Json options = sign_in;
    options["url"] = c.url;
    EXPECT_EQ(text(create(c.label, options)), std::string("error: ") + c.error) << c.url;
  }
  EXPECT_EQ(h.platform().window("x"), nullptr);
  // A window of ours is only hidden by close, never taken away.
  EXPECT_EQ(text(h.call(*window, "main", "close", {{"label", "main"}})), "null");
  EXPECT_NE(h.shell().window("main"), nullptr);
  // Calling the shell directly skips the window plugin, so this shows that the shell itself leaves
  // a window alone when it was not opened as a remote one.
  h.shell().close_remote_window("main");
  EXPECT_NE(h.shell().window("main"), nullptr);
}

TEST_F(RemoteWindowFixture, AWindowThatCannotBeMadeIsReported) {
  // Must come before the create, as it makes the platform fail for this label. The same message is
  // then returned to the caller and sent as an event, with no "created" line.
  h.platform().fail_window("youtube-auth", "no display");
  EXPECT_EQ(text(create("youtube-auth", sign_in)),
            "error: failed to create window 'youtube-auth': no display");
  EXPECT_EQ(heard(),
            (std::vector<std::string>{
                "error youtube-auth: failed to create window 'youtube-auth': no display"}));
}

TEST(OpenerPlugin, HandsTheAddressToTheUsersBrowser) {
  Harness h;
  auto opener = shell::make_opener_plugin();
  const std::string url = "https://youtube.nolu.test:8443/watch?v=needsSignIn";
  // Yields the address that the command's arguments name, without opening it: the list of opened
  // addresses below holds just the one from the call.
  EXPECT_EQ(opener->scope_url("open_url", {{"url", url}}), url);
  EXPECT_EQ(text(h.call(*opener, "main", "open_url", {{"url", url}})), "null");
  EXPECT_EQ(h.platform().opened_uris(), (std::vector<std::string>{url}));
  // From here the platform refuses to open addresses, and its message reaches the page unchanged.
  h.platform().fail_open_uri("no browser");
  EXPECT_EQ(text(h.call(*opener, "main", "open_url", {{"url", url}})), "error: no browser");
  // Called without arguments, so the reply names the full command and the key it lacks. That error
  // comes back in place of "no browser", so the arguments are checked before the platform is
  // asked.
  EXPECT_EQ(text(h.call(*opener, "main", "open_url")),
            "error: command plugin:opener|open_url missing required key url");
}

}  // namespace
}  // namespace nolu
