/*
 * Checks the two URL schemes that pages load from: one answers from a table of embedded files, the
 * other from a single folder on disk. Requests are built by `get` and handed straight to the serve
 * functions, whose responses are then compared with tables of cases. The first half follows a
 * request path to its key, content type and policy header. The second half lays out real files and
 * symlinks in a temporary folder, checks which of them are refused, and then how a range header
 * turns into the offset and length to send.
 */
#include "shell/schemes.h"

#include <gtest/gtest.h>

#include "embedded_table.h"

namespace nolu {
namespace {

namespace fs = std::filesystem;
using testing::EmbeddedTable;
using testing::TempDir;
using testing::write_file;

// Returns a pointer into the response, valid while its header list is unchanged. Null means the
// header is absent, which differs from present but empty. Names are compared exactly, case
// included, and the first match wins.
const std::string* find_header(const platform::SchemeResponse& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return &v;
  return nullptr;
}

std::string header_or(const platform::SchemeResponse& r, std::string_view name) {
  const std::string* v = find_header(r, name);
  return v ? *v : "<none>";
}

platform::SchemeRequest get(std::string path, std::string range = "", std::string method = "GET") {
  platform::SchemeRequest r;
  // Built before `path` is moved from on the next line; in the other order the URI would be made
  // from a moved-from string.
  r.uri = "test://localhost" + path;
  r.path = std::move(path);
  r.method = std::move(method);
  // An empty range means that no header is sent at all, not a header with an empty value.
  if (!range.empty()) r.headers.emplace_back("range", std::move(range));
  return r;
}

// ---- nolu://

EmbeddedTable& pages() {
  // Built on the first call and shared by the tests that use it, so it must not be changed; a test
  // that needs a damaged table makes its own. The near-twins, such as "/a" with "/a.html" and
  // "/guide.html" with "/guide/index.html", are there to show which candidate is tried first. The
  // second argument holds the script hashes that the policy test looks for.
  static EmbeddedTable table({{"/index.html", "<!doctype html>main"},
                              {"/wallpaper.html", "<!doctype html>wallpaper"},
                              {"/a", "plain a"},
                              {"/a.html", "page a"},
                              {"/guide.html", "guide page"},
                              {"/guide/index.html", "guide folder"},
                              {"/docs/index.html", "docs folder"},
                              {"/_assets/main-X1.js", "export const x = 1;"},
                              {"/_assets/site-Y2.css", "body{}"}},
                             {"'sha256-AAAA'", "'sha256-BBBB'"});
  return table;
}

TEST(AppScheme, ResolvesRequestPathsToKeys) {
  // The query and fragment are cut off first, so "/wallpaper?x=1#top" is looked up as "/wallpaper"
  // and found as "/wallpaper.html". A path that matches no key falls back to the main page. Dot
  // segments are not resolved: "/_assets/../wallpaper.html" gives the main page and not the
  // wallpaper page, and the percent-encoded form ends there too.
  const std::pair<const char*, const char*> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/library", "/index.html"},  // a route of the main page
      {"/library/42/edit", "/index.html"},
      {"/wallpaper", "/wallpaper.html"},
      {"/wallpaper.html", "/wallpaper.html"},
      {"/wallpaper/", "/wallpaper.html"},
      {"/wallpaper?x=1#top", "/wallpaper.html"},
      {"/a", "/a"},               // exact key before ".html"
      {"/guide", "/guide.html"},  // ".html" before "/index.html"
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/_assets/main-X1.js", "/_assets/main-X1.js"},
      {"/_assets/main-X1.js?v=2", "/_assets/main-X1.js"},
      {"/_assets", "/index.html"},
      {"/../index.html", "/index.html"},
      {"/_assets/../wallpaper.html", "/index.html"},
      {"/%2e%2e/secret", "/index.html"},
  };
  for (const auto& [path, key] : cases)
    EXPECT_EQ(shell::resolve_app_key(pages().assets(), path), key) << path;
}

TEST(AppScheme, ContentTypeByExtension) {
  // The extension is matched without regard to case, as ".JPEG" shows. It is taken from the last
  // path segment, so the dot in "/dir.js/file" does not make that file a script. Unknown or absent
  // extensions get the generic binary type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/_assets/a-1.js", "text/javascript"},
      {"/_assets/s.css", "text/css"},
      {"/favicon.png", "image/png"},
      {"/_assets/p.jpg", "image/jpeg"},
      {"/_assets/p.JPEG", "image/jpeg"},
      {"/_assets/ping.mp3", "audio/mpeg"},
      {"/i.svg", "image/svg+xml"},
      {"/m.json", "application/json"},
      {"/f.woff2", "font/woff2"},
      {"/v/clip.mp4", "video/mp4"},
      {"/v/clip.webm", "video/webm"},
      {"/v/key-audio.m4a", "audio/mp4"},
      {"/v/clip.tmp", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(shell::content_type_for(key), type) << key;
}

shell::ApplicationConfiguration config_with(const shell::EmbeddedAssets& assets) {
  shell::ApplicationConfiguration config;
  config.content_security_policy =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";
  // Just the address is kept, so the assets passed in must live at least as long as the returned
  // configuration.
  config.assets = &assets;
  return config;
}

TEST(AppScheme, PagesCarryThePolicyWithScriptHashes) {
  const shell::ApplicationConfiguration config = config_with(pages().assets());

  auto page = shell::serve_app_request(config, get("/wallpaper"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<!doctype html>wallpaper");
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(header_or(page, "X-Content-Type-Options"), "nosniff");
  const std::string csp = header_or(page, "Content-Security-Policy");
  // The table's hashes are added to the sources that `script-src` already lists, after 'self' and
  // in table order.
  EXPECT_NE(csp.find("script-src 'self' 'sha256-AAAA' 'sha256-BBBB'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline'"), std::string::npos) << csp;

  auto script = shell::serve_app_request(config, get("/_assets/main-X1.js"));
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "export const x = 1;");
  EXPECT_EQ(script.content_type, "text/javascript");
  // The policy travels with the HTML pages; this script is sent without it.
  EXPECT_EQ(find_header(script, "Content-Security-Policy"), nullptr);

  // A path without a key is answered with the main page and status 200, so a route that exists
  // just inside that page can be loaded directly. It carries the policy like a page asked for by
  // name. The call compiles without `shell::` because the type of `config` brings that namespace
  // into the lookup.
  auto unknown = serve_app_request(config, get("/settings/about"));
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.body, "<!doctype html>main");
  EXPECT_NE(find_header(unknown, "Content-Security-Policy"), nullptr);
}

TEST(AppScheme, MethodsAndBrokenEntries) {
  const shell::ApplicationConfiguration config = config_with(pages().assets());
  // HEAD gives the status and headers of the page with an empty body. The other methods in the
  // loop below are refused with 405.
  auto head = shell::serve_app_request(config, get("/", "", "HEAD"));
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_NE(find_header(head, "Content-Security-Policy"), nullptr);
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"})
    EXPECT_EQ(shell::serve_app_request(config, get("/", "", method)).status, 405) << method;

  // The entry starts as 500 characters, then its stored blob is cut to three bytes and the table
  // rebuilt. The key still resolves but the content cannot be produced, so the answer is 500 and
  // not 404.
  EmbeddedTable broken(testing::Files{{"/index.html", std::string(500, 'x')}});
  broken.blob(0).resize(3);
  broken.rebuild();
  EXPECT_EQ(shell::serve_app_request(config_with(broken.assets()), get("/")).status, 500);

  // Without "/index.html" the fallback has nothing to land on, which is how a 404 comes about for
  // this scheme.
  EmbeddedTable no_index(testing::Files{{"/other.html", "x"}});
  EXPECT_EQ(shell::serve_app_request(config_with(no_index.assets()), get("/missing")).status, 404);
}

TEST(AppScheme, ServesTheLinkedFrontEnd) {
  const shell::ApplicationConfiguration config = config_with(shell::embedded_assets());
  auto page = shell::serve_app_request(config, get("/"));
  ASSERT_EQ(page.status, 200);
  // The expected body comes from the linked table itself, so the test holds whatever the front end
  // contains.
  EXPECT_EQ(page.body, shell::embedded_lookup(shell::embedded_assets(), "/index.html"));
  const std::string csp = header_or(page, "Content-Security-Policy");
  for (std::string_view hash : shell::embedded_assets().script_hashes)
    EXPECT_NE(csp.find(hash), std::string::npos) << hash;
}

// ---- asset://

class AssetScope : public ::testing::Test {
 protected:
  void SetUp() override {
    app = tmp.path / "appdata";
    videos = app / "videos";
    // Ten bytes long; the range and HEAD tests below count on that size.
    write_file(videos / "a.mp4", "0123456789");
    write_file(videos / "sub/deeper/b.webm", "webm bytes");
    write_file(videos / "key-audio.m4a", "m4a");
    fs::create_directories(videos / "dir");
    write_file(app / "secret.txt", "beside videos");
    // "videos2" begins with the same letters as the scope folder, so a plain string prefix test
    // would let this file through. Whole path components have to be compared.
    write_file(app / "videos2/c.mp4", "prefix trick");
    // The first two links lead out of the scope and the last two stay inside it. All four sit in
    // `videos`, so only following them tells them apart.
    fs::create_symlink(app / "secret.txt", videos / "link-out");
    fs::create_directory_symlink(app, videos / "linkdir-out");
    fs::create_symlink(videos / "sub/deeper/b.webm", videos / "link-in");
    fs::create_symlink("a.mp4", videos / "relative-link");
  }
  std::string p(const fs::path& path) { return path.string(); }

  TempDir tmp;
  fs::path app, videos;
};

TEST_F(AssetScope, OnlyRealFilesInsideTheScopeAreServed) {
  struct Case {
    std::string requested;
    int status;
    fs::path served;  // canonical path when 200
  };
  const std::string v = videos.string();
  const std::string a = app.string();
  // What counts is where a path ends up, not how it is written. "/../videos/a.mp4" leaves the
  // folder, comes back and is served, while "/link-out" looks inside but leads out and gets 403. A
  // target outside the scope is 403, even when it is reached through a missing folder. 404 is kept
  // for paths inside the scope that are not regular files, such as a missing name or a directory.
  // The scope folder itself, relative paths and the empty string are 403.
  const Case cases[] = {
      {v + "/a.mp4", 200, videos / "a.mp4"},
      {v + "/sub/deeper/b.webm", 200, videos / "sub/deeper/b.webm"},
      {v + "/./sub//deeper/b.webm", 200, videos / "sub/deeper/b.webm"},
      {v + "/../videos/a.mp4", 200, videos / "a.mp4"},
      {v + "/link-in", 200, videos / "sub/deeper/b.webm"},
      {v + "/relative-link", 200, videos / "a.mp4"},
      {a + "/secret.txt", 403, {}},
      {a + "/videos2/c.mp4", 403, {}},
      {v + "/../secret.txt", 403, {}},
      {v + "/sub/../../secret.txt", 403, {}},
      {v + "/missing/../../secret.txt", 403, {}},
      {v + "/link-out", 403, {}},
      {v + "/linkdir-out/secret.txt", 403, {}},
      {v, 403, {}},
      {v + "/", 403, {}},
      {"/etc/passwd", 403, {}},
      {"videos/a.mp4", 403, {}},
      {"", 403, {}},
      {v + "/missing.mp4", 404, {}},
      {v + "/dir", 404, {}},
      {v + "/a.mp4/", 404, {}},
  };
  for (const Case& c : cases) {
    auto checked = shell::check_asset_path(videos, c.requested);
    EXPECT_EQ(checked.ok(), c.status == 200) << c.requested;
    if (checked.ok()) {
      // The result is the canonical path, so for "link-in" it names the target and not the link.
      // The comparison therefore needs a temporary folder whose own path contains no symlink.
      EXPECT_EQ(checked.value(), c.served) << c.requested;
    }

    // The extra "/" is the one that a URL puts before its path, so the request starts with two
    // slashes.
    auto response = shell::serve_asset_request(videos, get("/" + c.requested));
    EXPECT_EQ(response.status, c.status) << c.requested;
    if (c.status == 200) {
      ASSERT_TRUE(response.file.has_value()) << c.requested;
      EXPECT_EQ(response.file->path, c.served.string());
    } else {
      EXPECT_FALSE(response.file.has_value()) << c.requested;
    }
  }
}

TEST_F(AssetScope, MissingScopeRootRefusesEverything) {
  // With no root there is no inside, so even a path below the missing folder is refused with 403
  // and not reported as 404.
  const fs::path gone = app / "nothing-here";
  EXPECT_FALSE(shell::check_asset_path(gone, p(videos / "a.mp4")).ok());
  EXPECT_FALSE(shell::check_asset_path(gone, p(gone / "a.mp4")).ok());
  EXPECT_EQ(shell::serve_asset_request(gone, get("/" + p(gone / "a.mp4"))).status, 403);
}

TEST_F(AssetScope, SymlinkedScopeRootIsJudgedByItsTarget) {
  const fs::path alias = tmp.path / "alias";
  fs::create_directory_symlink(videos, alias);
  // The root is resolved as well as the request, so a file named by its real path is accepted
  // under a root given as a link.
  auto checked = shell::check_asset_path(alias, p(videos / "a.mp4"));
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_TRUE(shell::check_asset_path(alias, p(alias / "sub/deeper/b.webm")).ok());
  // Followed through the link, ".." is the parent of `videos`; read as plain text, it is the
  // parent of `alias`. Both readings end outside the scope.
  EXPECT_FALSE(shell::check_asset_path(alias, p(alias / "../appdata/secret.txt")).ok());
}

TEST(ByteRange, ParsesTheFirstRange) {
  struct Case {
    const char* header;
    std::uint64_t size;
    const char* expected;  // "a-b", "whole" (nullopt) or "416"
  };
  // Both ends are inclusive, and an end past the file is clamped to the last byte. "bytes=-100"
  // asks for the last 100 of 1000 bytes, so it starts at 1000 - 100 = 900; "bytes=-5000" exceeds
  // the file and starts at 0. A well-formed range that covers no byte is 416: a start equal to the
  // size, a suffix of zero, or an empty file. A malformed or reversed header, or a number too
  // large to hold, is ignored and the whole file is meant.
  const Case cases[] = {
      {"bytes=0-99", 1000, "0-99"},
      {"bytes=100-", 1000, "100-999"},
      {"bytes=-100", 1000, "900-999"},
      {"bytes=-5000", 1000, "0-999"},
      {"bytes=0-5000", 1000, "0-999"},
      {"bytes=999-999", 1000, "999-999"},
      {"bytes=0-1,5-9", 1000, "0-1"},
      {"BYTES=1-2", 1000, "1-2"},
      {" bytes=1-2 ", 1000, "1-2"},
      {"bytes=1000-", 1000, "416"},
      {"bytes=1000-1001", 1000, "416"},
      {"bytes=-0", 1000, "416"},
      {"bytes=0-", 0, "416"},
      {"bytes=-1", 0, "416"},
      {"bytes=5-1", 1000, "whole"},
      {"bytes=a-b", 1000, "whole"},
      {"bytes=1-2x", 1000, "whole"},
      {"bytes=+1-2", 1000, "whole"},
      {"bytes=-", 1000, "whole"},
      {"bytes=", 1000, "whole"},
      {"bytes=12", 1000, "whole"},
      {"items=0-1", 1000, "whole"},
      {"", 1000, "whole"},
      {"bytes=99999999999999999999999-", 1000, "whole"},
  };
  for (const Case& c : cases) {
    auto r = shell::parse_byte_range(c.header, c.size);
    // Folds three outcomes into one string. The order of the tests matters: the value may be read
    // only after `ok()`, and its ends only once the optional is known to be set.
    std::string got;
    if (!r.ok())
      got = "416";
    else if (!r.value())
      got = "whole";
    else
      got = std::to_string(r.value()->first) + "-" + std::to_string(r.value()->last);
    EXPECT_EQ(got, c.expected) << c.header << " of " << c.size;
  }
}

TEST_F(AssetScope, RangeResponses) {
  // 20 MiB is 20971520 bytes, well above the 8388608 that one open-ended range request is given.
  constexpr std::uint64_t kBig = 20ull * 1024 * 1024;
  const fs::path big = videos / "big.webm";
  write_file(big, "");
  fs::resize_file(big, kBig);  // sparse
  const std::string small = "/" + p(videos / "a.mp4");
  const std::string large = "/" + p(big);

  struct Case {
    std::string path;
    std::string range;
    int status;
    std::string content_range;
    std::uint64_t offset, length;
  };
  // An open-ended range is capped: "bytes=0-" on the large file yields 8388608 bytes, ending at
  // 8388607. From 16777216 only 4194304 bytes remain, so the cap has no effect. An explicit end is
  // not capped, and its length is last - first + 1, here 15000001. A request without a range gets
  // the full file with status 200.
  const Case cases[] = {
      {small, "", 200, "<none>", 0, 10},
      {small, "bytes=2-5", 206, "bytes 2-5/10", 2, 4},
      {small, "bytes=4-", 206, "bytes 4-9/10", 4, 6},
      {small, "bytes=-3", 206, "bytes 7-9/10", 7, 3},
      {small, "bytes=9-1", 200, "<none>", 0, 10},
      {small, "bytes=10-", 416, "bytes */10", 0, 0},
      {large, "bytes=0-", 206, "bytes 0-8388607/20971520", 0, 8388608},
      {large, "bytes=16777216-", 206, "bytes 16777216-20971519/20971520", 16777216, 4194304},
      {large, "bytes=0-15000000", 206, "bytes 0-15000000/20971520", 0, 15000001},
      {large, "", 200, "<none>", 0, kBig},
  };
  for (const Case& c : cases) {
    auto r = shell::serve_asset_request(videos, get(c.path, c.range));
    const std::string label = c.path + " " + c.range;
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(header_or(r, "Content-Range"), c.content_range) << label;
    // A 416 has no file to send, and its Content-Range gives just the total size. The checks below
    // would read through an empty optional.
    if (c.status == 416) {
      EXPECT_FALSE(r.file.has_value()) << label;
      continue;
    }
    EXPECT_EQ(header_or(r, "Accept-Ranges"), "bytes") << label;
    EXPECT_EQ(header_or(r, "Content-Length"), std::to_string(c.length)) << label;
    ASSERT_TRUE(r.file.has_value()) << label;
    EXPECT_EQ(r.file->offset, c.offset) << label;
    EXPECT_EQ(r.file->length, c.length) << label;
    // The content is described by path, offset and length and not copied into the body, so even
    // the 20 MiB answer holds no file data.
    EXPECT_TRUE(r.body.empty()) << label;
  }
}

TEST_F(AssetScope, TypesMethodsAndPathForms) {
  const std::pair<fs::path, const char*> types[] = {{videos / "a.mp4", "video/mp4"},
                                                    {videos / "sub/deeper/b.webm", "video/webm"},
                                                    {videos / "key-audio.m4a", "audio/mp4"}};
  for (const auto& [file, type] : types)
    EXPECT_EQ(shell::serve_asset_request(videos, get("/" + p(file))).content_type, type) << file;

  // With or without the URL's own "/" before the absolute path.
  EXPECT_EQ(shell::serve_asset_request(videos, get(p(videos / "a.mp4"))).status, 200);

  // HEAD reports the length but attaches no file, so there is nothing to stream.
  auto head = shell::serve_asset_request(videos, get("/" + p(videos / "a.mp4"), "", "HEAD"));
  EXPECT_EQ(head.status, 200);
  EXPECT_FALSE(head.file.has_value());
  EXPECT_EQ(header_or(head, "Content-Length"), "10");
  EXPECT_EQ(shell::serve_asset_request(videos, get("/" + p(videos / "a.mp4"), "", "POST")).status,
            405);
}

TEST(AssetScopeRoot, ExpandsThePattern) {
  const fs::path data = "/home/u/.local/share/com.nolu.app";
  const std::pair<const char*, const char*> cases[] = {
      {"$APPDATA/videos/**", "/home/u/.local/share/com.nolu.app/videos"},
      {"$APPDATA/videos", "/home/u/.local/share/com.nolu.app/videos"},
      {"$APPDATA/**", "/home/u/.local/share/com.nolu.app"},
      {"/srv/media/**", "/srv/media"},
  };
  for (const auto& [pattern, root] : cases)
    EXPECT_EQ(shell::asset_scope_root(pattern, data), fs::path(root)) << pattern;
}

}  // namespace
}  // namespace nolu
