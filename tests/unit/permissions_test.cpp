#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/permission_table.h"

namespace nolu {
namespace {

using V = shell::PermissionVerdict;

shell::Deployment test_deployment() {
  shell::Deployment d;
  d.name = "test";
  d.catalog_origin = "https://catalog.example.test:8443";
  d.catalog_domain = "example.test";
  d.media_bucket_domain = "bucket.example.test";
  d.media_bucket_host = "media.bucket.example.test";
  d.youtube_thumbnail_host = "i.ytimg.com";
  d.youtube_image_host = "img.youtube.com";
  d.youtube_web_host = "www.youtube.com";
  return d;
}

const char* const kAuxiliary[] = {"bypass-hint", "overlay", "tray-panel", "wallpaper"};

class PermissionTableTest : public ::testing::Test {
 protected:
  shell::PermissionTable table_ = build_permission_table(test_deployment());
};

struct Case {
  const char* command;
  const char* window;
  const char* url;
  V expected;
};

TEST_F(PermissionTableTest, WindowGrants) {
  const Case cases[] = {
      // The tray panel hides itself, shows the main window, emits and quits...
      {"window|hide", "tray-panel", "", V::Allowed},
      {"window|show", "tray-panel", "", V::Allowed},
      {"window|focus", "tray-panel", "", V::Allowed},
      {"event|emit", "tray-panel", "", V::Allowed},
      {"event|emit_to", "tray-panel", "", V::Allowed},
      {"process|exit", "tray-panel", "", V::Allowed},
      // ...but nothing of the main window's own facilities.
      {"global_shortcut|register", "tray-panel", "", V::NotGranted},
      {"opener|open_url", "tray-panel", "https://example.com/", V::NotGranted},
      {"process|restart", "tray-panel", "", V::NotGranted},
      {"updater|check", "tray-panel", "", V::NotGranted},
      {"updater|download_and_install", "tray-panel", "", V::NotGranted},
      // Only the tray panel's Quit reaches process exit.
      {"process|exit", "overlay", "", V::NotGranted},
      {"process|exit", "wallpaper", "", V::NotGranted},
      {"process|exit", "bypass-hint", "", V::NotGranted},
      {"process|exit", "main", "", V::Allowed},
      // The overlay places itself; its level is set natively.
      {"window|set_position", "overlay", "", V::Allowed},
      {"window|set_size", "overlay", "", V::Allowed},
      {"underlay|set_underlay", "overlay", "", V::Allowed},
      {"window|set_always_on_top", "overlay", "", V::NotGranted},
      // ...and leaves the window manager's full-screen mode when it closes; no
      // other auxiliary window changes full-screen mode.
      {"window|set_fullscreen", "overlay", "", V::Allowed},
      {"window|set_fullscreen", "wallpaper", "", V::NotGranted},
      {"window|set_fullscreen", "tray-panel", "", V::NotGranted},
      {"window|set_fullscreen", "bypass-hint", "", V::NotGranted},
      {"window|set_fullscreen", "main", "", V::Allowed},
      {"window|set_ignore_cursor_events", "bypass-hint", "", V::Allowed},
      {"window|set_ignore_cursor_events", "overlay", "", V::NotGranted},
      {"window|set_ignore_cursor_events", "main", "", V::NotGranted},
      {"window|set_always_on_top", "main", "", V::Allowed},
      // Settings store from every window.
      {"store|set", "wallpaper", "", V::Allowed},
      {"store|save", "bypass-hint", "", V::Allowed},
      // Unknown commands and windows.
      {"window|no_such_op", "main", "", V::NotGranted},
      {"window|show", "youtube-auth", "", V::NotGranted},
      {"window|show", "Main", "", V::NotGranted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::check_permission(table_, c.command, c.window, true, c.url), c.expected)
        << c.command << " from " << c.window;
  }
}

TEST_F(PermissionTableTest, RemotePagesGetNothing) {
  for (const char* command : {"window|show", "event|emit", "store|get", "process|exit"}) {
    EXPECT_EQ(shell::check_permission(table_, command, "main", false), V::NotGranted) << command;
    EXPECT_EQ(shell::check_permission(table_, command, "tray-panel", false), V::NotGranted)
        << command;
  }
}

TEST_F(PermissionTableTest, FetchAndOpenerScopes) {
  const Case cases[] = {
      {"http|fetch", "main", "https://i.ytimg.com/vi/abc/maxresdefault.jpg", V::Allowed},
      {"http|fetch", "wallpaper", "https://i.ytimg.com/vi/abc/maxresdefault.jpg", V::Allowed},
      {"http|fetch", "tray-panel", "https://I.YTIMG.COM/vi/abc/0.jpg", V::Allowed},
      {"http|fetch", "overlay", "https://media.bucket.example.test/thumbs/a.jpg", V::Allowed},
      {"http|fetch", "main", "https://media.bucket.example.test:8443/a.jpg", V::Allowed},
      // The catalog API is reached with the page's own fetch, never the plugin.
      {"http|fetch", "main", "https://catalog.example.test:8443/v1/catalog/videos", V::OutOfScope},
      {"http|fetch", "main", "http://i.ytimg.com/vi/abc/0.jpg", V::OutOfScope},
      {"http|fetch", "main", "https://i.ytimg.com@evil.example/x.jpg", V::OutOfScope},
      {"http|fetch", "main", "https://i.ytimg.com:443@evil.example/x.jpg", V::OutOfScope},
      {"http|fetch", "main", "https://i.ytimg.com\\@evil.example/x.jpg", V::OutOfScope},
      {"http|fetch", "main", "https://i.ytimg.com.evil.example/x.jpg", V::OutOfScope},
      {"http|fetch", "main", "https://evil.example/https://i.ytimg.com/x.jpg", V::OutOfScope},
      {"http|fetch", "main", "https://x.i.ytimg.com/x.jpg", V::OutOfScope},
      {"http|fetch", "main", "i.ytimg.com/x.jpg", V::OutOfScope},
      {"http|fetch", "main", "", V::OutOfScope},
      // Only the fetch itself carries the scope.
      {"http|fetch_read_body", "overlay", "", V::Allowed},
      {"opener|open_url", "main", "https://www.youtube.com/watch?v=abc", V::Allowed},
      {"opener|open_url", "main", "http://example.com/", V::Allowed},
      {"opener|open_url", "main", "mailto:hello@example.com", V::Allowed},
      {"opener|open_url", "main", "tel:+123456", V::Allowed},
      {"opener|open_url", "main", "file:///etc/passwd", V::OutOfScope},
      {"opener|open_url", "main", "javascript:alert(1)", V::OutOfScope},
      {"opener|open_url", "main", "https://", V::OutOfScope},
      {"opener|open_url", "main", "https://exa mple.com/", V::OutOfScope},
      {"opener|open_url", "main", "mailto:a@b.c\nX-Header: y", V::OutOfScope},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::check_permission(table_, c.command, c.window, true, c.url), c.expected)
        << c.command << " from " << c.window << " to " << c.url;
  }
}

TEST_F(PermissionTableTest, GrantCounts) {
  const auto main = shell::granted_commands(table_, "main");
  EXPECT_EQ(main.size(), 139u);
  for (const char* label : kAuxiliary) {
    auto aux = shell::granted_commands(table_, label);
    // One grant of its own each: the tray panel's Quit, the bypass hint's
    // click-through, the overlay's leaving full-screen mode.
    const std::string_view name = label;
    const char* own = name == "tray-panel"    ? "process|exit"
                      : name == "bypass-hint" ? "window|set_ignore_cursor_events"
                      : name == "overlay"     ? "window|set_fullscreen"
                                              : nullptr;
    if (own) {
      ASSERT_TRUE(std::binary_search(aux.begin(), aux.end(), own)) << label;
      aux.erase(std::find(aux.begin(), aux.end(), own));
    }
    EXPECT_EQ(aux.size(), 116u) << label;
    EXPECT_TRUE(std::includes(main.begin(), main.end(), aux.begin(), aux.end())) << label;
  }
  // Every command is granted to some window, and no grant reaches beyond local pages.
  for (const auto& [id, grants] : table_.commands) {
    ASSERT_FALSE(grants.empty()) << id;
    for (const shell::Grant& g : grants) EXPECT_TRUE(g.local_only) << id;
  }
}

// A deployment whose hosts carry a port, as the local one does: the fetch
// scope admits the thumbnail host at that port and at no other.
TEST(FetchScope, HostsWithAPort) {
  shell::Deployment d = test_deployment();
  d.youtube_thumbnail_host = "ytimg.example.test:8443";
  const shell::PermissionTable table = build_permission_table(d);
  const std::pair<const char*, V> cases[] = {
      {"https://ytimg.example.test:8443/vi/abc/hqdefault.jpg", V::Allowed},
      {"https://ytimg.example.test/vi/abc/hqdefault.jpg", V::OutOfScope},
      {"https://ytimg.example.test:9443/vi/abc/hqdefault.jpg", V::OutOfScope},
      {"https://ytimg.example.test:8443@evil.example/x.jpg", V::OutOfScope},
      {"https://media.bucket.example.test:8443/a.jpg", V::Allowed},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(shell::check_permission(table, "http|fetch", "main", true, url), expected) << url;
  }
}

TEST(UrlScopeRules, HostAndPrefixRules) {
  shell::PermissionTable table;
  table.commands["x|go"].push_back(shell::Grant{
      {"w"},
      true,
      shell::UrlScope{{"https://*.example.com/*", "https://exact.test/*",
                       "https://ported.test:8443/*", "https://default.test:443/*", "tel:"}}});
  const std::pair<const char*, V> cases[] = {
      {"https://a.example.com/path?q=1", V::Allowed},
      {"https://a.b.example.com/", V::Allowed},
      {"https://A.Example.COM/", V::Allowed},
      {"https://example.com/", V::OutOfScope},
      {"https://badexample.com/", V::OutOfScope},
      {"https://a.example.com.evil.test/", V::OutOfScope},
      {"http://a.example.com/", V::OutOfScope},
      {"https://exact.test/anything", V::Allowed},
      {"https://sub.exact.test/", V::OutOfScope},
      {"https://user:pw@exact.test/", V::Allowed},
      {"https://exact.test@a.evil.test/", V::OutOfScope},
      {"https://ported.test:8443/x", V::Allowed},
      {"https://ported.test/x", V::OutOfScope},
      {"https://ported.test:84431/x", V::OutOfScope},
      {"https://sub.ported.test:8443/x", V::OutOfScope},
      {"https://default.test/x", V::Allowed},
      {"https://default.test:8443/x", V::OutOfScope},
      {"TEL:+1", V::Allowed},
      {"telnet://exact.test/", V::OutOfScope},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(shell::check_permission(table, "x|go", "w", true, url), expected) << url;
  }
}

}  // namespace
}  // namespace nolu
