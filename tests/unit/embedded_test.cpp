/*
 * Tests the embedded front end from three sides: lookup in small tables built in memory, the table
 * the generator linked into this binary, and the generator run as a separate process. The inline
 * script scanner is tested alone on HTML snippets and is also applied to the linked pages, which
 * must have no hits. The linked table is checked against values worked out afresh here, such as
 * script hashes and the fixture files on disk.
 */
#include "shell/embedded.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "../../tools/embedgen/inline_script.h"
#include "embedded_table.h"

namespace nolu {
namespace {

namespace fs = std::filesystem;
using testing::EmbeddedTable;
using testing::read_file;

// Gives a hash in the form a Content-Security-Policy source list uses, with the single quotes as
// part of the text. The base64 length macro counts the terminating NUL, so b64 can be read as a C
// string.
std::string sha256_source(const std::string& data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

bool ends_with(std::string_view s, std::string_view suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap around and
  // substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

TEST(EmbeddedLookup, InflatesEveryEntryAndAnswersOnlyExactKeys) {
  std::string binary;
  // 7919 is odd, so any 256 consecutive values of i give every byte value once. The data therefore
  // includes NUL and bytes above 0x7f, which a text-minded lookup would spoil.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xff);
  EmbeddedTable table({{"/index.html", "<!doctype html><p>hi</p>"},
                       {"/_assets/a.js", "export {};"},
                       {"/empty.txt", ""},
                       {"/favicon.png", binary}});

  EXPECT_EQ(shell::embedded_lookup(table.assets(), "/index.html"), "<!doctype html><p>hi</p>");
  EXPECT_EQ(shell::embedded_lookup(table.assets(), "/_assets/a.js"), "export {};");
  // An empty file is found and gives an empty string, unlike an absent key, which gives nullopt.
  EXPECT_EQ(shell::embedded_lookup(table.assets(), "/empty.txt"), "");
  EXPECT_EQ(shell::embedded_lookup(table.assets(), "/favicon.png"), binary);

  // Near misses for an ordered search: keys sorting before the first entry and after the last, a
  // cut-off key, and real keys with a slash added or missing.
  for (std::string_view absent :
       {"", "/", "/index", "index.html", "/index.html/", "/_assets/", "/_assets/a.j", "/zzz"}) {
    EXPECT_FALSE(shell::embedded_contains(table.assets(), absent)) << absent;
    EXPECT_EQ(shell::embedded_lookup(table.assets(), absent), std::nullopt) << absent;
  }
  for (const shell::EmbeddedFile& f : table.assets().files)
    EXPECT_TRUE(embedded_contains(table.assets(), f.key)) << f.key;
}

// Lookup must give nullopt for a damaged entry instead of partial or wrong bytes, while
// embedded_contains still answers true because the key itself is present.
TEST(EmbeddedLookup, CorruptEntriesGiveNothing) {
  const std::string plain(1000, 'x');
  struct Case {
    const char* name;
    void (*damage)(EmbeddedTable&);
  };
  // Each row damages entry 0, the table's sole file. The stream inflates to 1000 bytes, so
  // recorded sizes of 999 and 1001 show that the size must match exactly in both directions.
  const Case cases[] = {
      {"truncated", [](EmbeddedTable& t) { t.blob(0).resize(t.blob(0).size() / 2); }},
      {"emptied", [](EmbeddedTable& t) { t.blob(0).clear(); }},
      {"garbage", [](EmbeddedTable& t) { t.blob(0).assign(40, 0xff); }},
      {"plain size too small", [](EmbeddedTable& t) { t.set_plain_size(0, 999); }},
      {"plain size too large", [](EmbeddedTable& t) { t.set_plain_size(0, 1001); }},
  };
  for (const Case& c : cases) {
    EmbeddedTable table(testing::Files{{"/a.txt", plain}});
    c.damage(table);
    // Resizing or replacing a blob leaves the existing entry with its old pointer and length, so
    // the entries are made again before the lookup.
    table.rebuild();
    EXPECT_EQ(shell::embedded_lookup(table.assets(), "/a.txt"), std::nullopt) << c.name;
    EXPECT_TRUE(shell::embedded_contains(table.assets(), "/a.txt")) << c.name;
  }
}

// The table the generator linked into this binary.
TEST(LinkedTable, IsSortedInflatesAndHashesEveryScript) {
  const shell::EmbeddedAssets& assets = shell::embedded_assets();
  // Without this, an empty table would skip the loop below and pass most of its checks unseen.
  ASSERT_FALSE(assets.files.empty());
  ASSERT_TRUE(shell::embedded_contains(assets, "/index.html"));

  std::set<std::string> expected_hashes;
  // Starts empty, which sorts before any real key, so the first comparison holds. The strict
  // comparison also catches a repeated key.
  std::string_view previous;
  for (const shell::EmbeddedFile& f : assets.files) {
    EXPECT_EQ(f.key.substr(0, 1), "/") << f.key;
    EXPECT_LT(previous, f.key) << "keys must be sorted and unique";
    previous = f.key;
    EXPECT_FALSE(f.brotli.empty()) << f.key;  // every entry is stored compressed
    auto plain = embedded_lookup(assets, f.key);
    ASSERT_TRUE(plain.has_value()) << f.key;
    EXPECT_EQ(plain->size(), f.plain_size) << f.key;
    // The hash covers the inflated script, since that is the text a browser receives and hashes.
    if (ends_with(f.key, ".js")) expected_hashes.insert(sha256_source(*plain));
    if (ends_with(f.key, ".html")) {
      EXPECT_TRUE(embedgen::find_inline_scripts(*plain).empty()) << f.key;
    }
  }
  std::set<std::string> hashes(assets.script_hashes.begin(), assets.script_hashes.end());
  EXPECT_EQ(hashes, expected_hashes);
  // The sets above hide repeats, so the sizes are compared as well. Two scripts with the same
  // content must share one entry in script_hashes.
  EXPECT_EQ(assets.script_hashes.size(), expected_hashes.size());
}

TEST(LinkedTable, FixtureFrontEndRoundTripsByteForByte) {
  const fs::path dist = fs::path(NOLU_SOURCE_DIR) / "tests/fixtures/web-dist";
  const shell::EmbeddedAssets& assets = shell::embedded_assets();
  // A key found only in the fixture tells which front end was linked; with another one the
  // comparison below would mean nothing.
  if (!shell::embedded_contains(assets, "/_assets/fixture-AAAA1111.js"))
    GTEST_SKIP() << "this build embeds a real front end";

  std::set<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    // generic_string() gives forward slashes on every platform, so "_assets/fixture-AAAA1111.js"
    // below dist becomes the key "/_assets/fixture-AAAA1111.js".
    const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    keys.insert(key);
    EXPECT_EQ(shell::embedded_lookup(assets, key), read_file(entry.path())) << key;
  }
  // Every file on disk was looked up above, so equal counts mean the table has no entry beyond
  // them.
  EXPECT_EQ(keys.size(), assets.files.size());
  for (const char* page :
       {"/index.html", "/wallpaper.html", "/overlay.html", "/tray-panel.html", "/bypass-hint.html"})
    EXPECT_TRUE(keys.count(page)) << page;
}

// A script tag counts as inline unless it has a real src attribute: data-src doesn't help, and an
// empty body is still reported. Once src is present the body is ignored. Tag and attribute names
// match in any case, and script tags inside comments, style or title are text, not hits.
TEST(InlineScriptScan, FindsScriptCodeOutsideFiles) {
  struct Case {
    const char* html;
    std::vector<std::string> found;  // "line:what"
  };
  const Case cases[] = {
      {R"(<script type="module" crossorigin src="/_assets/a.js"></script>)", {}},
      {"<SCRIPT SRC=/_assets/a.js></SCRIPT>", {}},
      {"<script>alert(1)</script>", {"1:<script> without src"}},
      {"<p>\n<script type=\"module\">\nimport './x.js'</script>", {"2:<script> without src"}},
      {"<script></script>", {"1:<script> without src"}},
      {"<script data-src=\"/a.js\"></script>", {"1:<script> without src"}},
      {"<button onclick=\"go()\">x</button>", {"1:event handler onclick"}},
      {"<body\n  ONLOAD='init()'>", {"2:event handler onload"}},
      {"<img src=x onerror=alert(1)>", {"1:event handler onerror"}},
      {"<div data-onclick=\"x\" title=\"onclick=evil()\">", {}},
      {"<!-- <script>old()</script> -->", {}},
      {"<style>a::after { content: \"<script>\"; }</style>", {}},
      {"<title>a <script> b</title>", {}},
      {"<scripts></scripts><p>1 < 2</p>", {}},
      {"<script src=\"/a.js\">/* body ignored */</script><script>x()</script>",
       {"1:<script> without src"}},
      {"<link rel=modulepreload href=/_assets/b.js><style>body{}</style>", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const auto& hit : embedgen::find_inline_scripts(c.html))
      found.push_back(std::to_string(hit.line) + ":" + hit.what);
    EXPECT_EQ(found, c.found) << c.html;
  }
}

// The generator itself: refuses pages with inline code, naming the file, and
// leaves unchanged output untouched so rebuilds stay cheap.
TEST(Embedgen, RefusesInlineCodeAndRewritesOnlyOnChange) {
  const std::string tool = std::string(NOLU_BINARY_DIR) + "/tools/embedgen";
  ASSERT_TRUE(fs::exists(tool));
  testing::TempDir tmp;
  // The "gen" directory doesn't exist yet, so the tool has to create it.
  const fs::path out = tmp.path / "gen/embedded.cpp";
  const fs::path log = tmp.path / "log.txt";
  // Runs the tool through the shell and returns its status, 0 for success. The quotes keep paths
  // with spaces whole, and each run overwrites the log with its own stderr.
  auto run = [&](const fs::path& dist) {
    const std::string cmd =
        "'" + tool + "' '" + dist.string() + "' '" + out.string() + "' 2>'" + log.string() + "'";
    return std::system(cmd.c_str());
  };

  const fs::path inline_dist = fs::path(NOLU_SOURCE_DIR) / "tests/fixtures/web-dist-inline";
  // The refused run goes first, while no output exists, so the check that out is absent proves
  // that a refusal writes nothing there.
  EXPECT_NE(run(inline_dist), 0);
  EXPECT_NE(read_file(log).find((inline_dist / "index.html").string()), std::string::npos)
      << read_file(log);
  EXPECT_FALSE(fs::exists(out));

  const fs::path dist = fs::path(NOLU_SOURCE_DIR) / "tests/fixtures/web-dist";
  ASSERT_EQ(run(dist), 0) << read_file(log);
  fs::path blob = out;
  // The compressed data goes in a file beside the source, embedded.bin next to embedded.cpp, and
  // the source pulls it in with the assembler's .incbin.
  blob.replace_extension(".bin");
  ASSERT_TRUE(fs::exists(blob));
  const std::string source = read_file(out);
  EXPECT_NE(source.find(".incbin"), std::string::npos);
  EXPECT_NE(source.find("\"/favicon.png\""), std::string::npos);

  // Both files are set back an hour so that a rewrite shows up as a new time even if the second
  // run follows at once.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(out, old_time);
  fs::last_write_time(blob, old_time);
  ASSERT_EQ(run(dist), 0) << read_file(log);
  EXPECT_EQ(fs::last_write_time(out), old_time);
  EXPECT_EQ(fs::last_write_time(blob), old_time);
  EXPECT_EQ(read_file(out), source);
}

}  // namespace
}  // namespace nolu
