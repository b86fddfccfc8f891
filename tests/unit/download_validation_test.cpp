/*
 * Pins the rules a download goes through as tables of inputs with the exact expected result: video
 * id, fetch URL, allowed host, cache file name, error text and progress events. The two checks
 * return a DownloadCheck that holds a value when the input is refused, and format_download_error
 * turns that value into the text compared here. Both URL rule tests build their hosts with
 * allow_list(). Because whole messages are compared, a change of wording fails these tests just as
 * a change of rule does.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "download/cache.h"
#include "download/validation.h"
#include "test_support.h"

namespace nolu::download {
namespace {

// Builds the list through fetch_allow_list, as a Deployment would supply it. One media host is
// written in mixed case on purpose: the tests look it up in lower case, so they fail if case
// starts to matter.
FetchAllowList allow_list() {
  shell::Deployment d;
  d.youtube_web_host = "www.youtube.com";
  d.youtube_thumbnail_host = "i.ytimg.com";
  d.youtube_image_host = "img.youtube.com";
  d.media_hosts = {"catalog.nolu.test", "Media.Nolu.Test"};
  return fetch_allow_list(d);
}

// The length limit is inclusive: 128 characters pass and 129 are refused. Dots, slashes, spaces,
// non-ASCII bytes and NUL are refused too, which rules out ".." and path separators in the file
// names built from a key.
TEST(VideoIdRule, AcceptsOnlyShortSafeKeys) {
  const struct {
    // Must be a std::string, not a const char*: the last row is built with an explicit length of 3
    // so that the NUL in its middle survives. A C string would end there and test just "a".
    std::string key;
    bool ok;
  } cases[] = {
      {"", false},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"lake-dawn__macos__hevc", true},  // catalog id + platform + codec
      {"lake-dawn__preview", true},
      {"Zz09_-", true},
      {"a.b", false},
      {"a/b", false},
      {"..", false},
      {"a b", false},
      {"caf\xC3\xA9", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    // A filled result means refused, hence the negation when it is compared with ok.
    DownloadCheck refused = validate_video_id(c.key);
    EXPECT_EQ(!refused.has_value(), c.ok) << c.key;
    if (refused) {
      // The message repeats the key unchanged, including the 129-character one and the one holding
      // a NUL.
      EXPECT_EQ(format_download_error(*refused), "invalid video_id: " + c.key);
    }
  }
  EXPECT_EQ(format_download_error(*validate_video_id("")), "invalid video_id: ");
}

// Covers the order of meaning in a URL: scheme, login, then host. Plain http is refused even for a
// listed host, and any "@" before the host counts as a login, even with an empty name. For
// googlevideo.com, which allow_list() doesn't set, subdomains at any depth pass, while the bare
// domain, "evilgooglevideo.com" and "googlevideo.com.evil.test" don't, so the match needs a dot
// before the suffix and nothing after it.
TEST(FetchUrlRule, SchemesHostsAndParserErrors) {
  const FetchAllowList allow = allow_list();
  const struct {
    std::string url;
    std::string error;  // "" = allowed
  } cases[] = {
      {"https://media.nolu.test/videos/a.mp4", ""},
      {"https://media.nolu.test:8443/a.mp4?sig=1#x", ""},  // ports play no part
      {"HTTPS://MEDIA.NOLU.TEST/a.mp4", ""},
      {"https://media.nolu.test/a@b.mp4?x=y@z", ""},  // an "@" past the host is no login
      {"https://user:pw@catalog.nolu.test/v1", "invalid fetch URL: credentials in URL not allowed"},
      {"https://user@media.nolu.test/a.mp4", "invalid fetch URL: credentials in URL not allowed"},
      {"https://:pw@media.nolu.test/a.mp4", "invalid fetch URL: credentials in URL not allowed"},
      {"https://@media.nolu.test/a.mp4", "invalid fetch URL: credentials in URL not allowed"},
      {"https://u%40x@media.nolu.test/a.mp4", "invalid fetch URL: credentials in URL not allowed"},
      {"https://www.youtube.com/watch?v=x", ""},
      {"https://i.ytimg.com/vi/x/0.jpg", ""},
      {"https://img.youtube.com/vi/x/0.jpg", ""},
      {"https://rr1---sn-abc.googlevideo.com/videoplayback", ""},
      {"https://a.b.c.googlevideo.com/x", ""},
      {"https://googlevideo.com/x", "invalid fetch URL: host not allowed: googlevideo.com"},
      {"https://evilgooglevideo.com/x", "invalid fetch URL: host not allowed: evilgooglevideo.com"},
      {"https://googlevideo.com.evil.test/x",
       "invalid fetch URL: host not allowed: googlevideo.com.evil.test"},
      {"http://media.nolu.test/a.mp4", "invalid fetch URL: http fetch not allowed"},
      {"HTTP://media.nolu.test/a.mp4", "invalid fetch URL: http fetch not allowed"},
      {"ftp://media.nolu.test/a.mp4", "invalid fetch URL: unsupported URL scheme: ftp"},
      {"file:///etc/passwd", "invalid fetch URL: unsupported URL scheme: file"},
      {"https://127.0.0.1/a.mp4", "invalid fetch URL: host not allowed: 127.0.0.1"},
      {"https://localhost/a.mp4", "invalid fetch URL: host not allowed: localhost"},
      {"https://[::1]/a.mp4", "invalid fetch URL: host not allowed: [::1]"},
      {"https://Elsewhere.Test/a.mp4", "invalid fetch URL: host not allowed: elsewhere.test"},
      {"https://media.nolu.test.evil.test/a",
       "invalid fetch URL: host not allowed: media.nolu.test.evil.test"},
  };
  for (const auto& c : cases) {
    // Hosts in the messages come out in lower case: "Elsewhere.Test" in the URL is reported as
    // "elsewhere.test".
    DownloadCheck refused = check_fetch_url(c.url, allow);
    EXPECT_EQ(refused ? format_download_error(*refused) : "", c.error) << c.url;
  }
  // Texts that are not absolute URLs get the parser's own message.
  for (const char* text : {"not a url", "/relative/path", "https://", "https://exa mple.com/"}) {
    DownloadCheck refused = check_fetch_url(text, allow);
    // ASSERT rather than EXPECT, since the next step dereferences the result and that is undefined
    // when it is empty.
    ASSERT_TRUE(refused.has_value()) << text;
    const std::string message = format_download_error(*refused);
    // rfind with position 0 can match only at the start, so this is a prefix test. The size check
    // after it demands some parser text behind the prefix without fixing its wording.
    EXPECT_EQ(message.rfind("invalid fetch URL: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("invalid fetch URL: ").size()) << text;
  }
}

// Case is ignored on both sides: "Media.Nolu.Test" in the list matches a lower-case host, and
// "CATALOG.nolu.test" matches a lower-case entry. A sibling such as "updates.nolu.test" isn't
// covered by the listed hosts, and an empty host never matches.
TEST(FetchUrlRule, AllowListComesFromTheDeployment) {
  const FetchAllowList allow = allow_list();
  EXPECT_TRUE(host_allowed(allow, "media.nolu.test"));  // listed in capitals
  EXPECT_TRUE(host_allowed(allow, "CATALOG.nolu.test"));
  EXPECT_FALSE(host_allowed(allow, "updates.nolu.test"));
  EXPECT_FALSE(host_allowed(allow, ""));
}

// The rows add up to this rule: cut the URL at its first "?", then answer "webm" if the rest ends
// in ".webm" exactly, otherwise "mp4". So "clip.webm?x=1?y=.mp4" gives "webm", while capitals, a
// trailing "#t=1" or a missing dot fall back to "mp4".
TEST(CacheLayout, ExtensionOfANewDownload) {
  const struct {
    const char* url;
    const char* extension;
  } cases[] = {
      {"https://m/clip.webm", "webm"},
      {"https://m/clip.webm?sig=1", "webm"},
      {"https://m/clip.WEBM", "mp4"},
      {"https://m/clip.webm#t=1", "mp4"},
      {"https://m/a?f=clip.webm", "mp4"},
      {"https://m/clip.mp4", "mp4"},
      {"https://m/clip.webm?x=1?y=.mp4", "webm"},
      {"https://m/webm", "mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_for_url(c.url), c.extension) << c.url;
}

TEST(CacheLayout, FileNamesAndTheDirectory) {
  const std::filesystem::path root = test::make_temp_dir("nolu-dl");
  // Nothing here creates "data" beforehand, so videos_dir has to make the missing parent as well
  // as "videos" itself.
  const auto dir = videos_dir(root / "data");
  ASSERT_TRUE(dir) << dir.error_text();
  EXPECT_EQ(dir.value(), root / "data" / "videos");
  EXPECT_TRUE(std::filesystem::is_directory(dir.value()));
  EXPECT_EQ(video_file(dir.value(), "k", "webm").filename(), "k.webm");
  // The partial name takes no extension, so it is the same for a webm and an mp4 download of one
  // key.
  EXPECT_EQ(partial_video_file(dir.value(), "k").filename(), "k.tmp");
  EXPECT_EQ(audio_file(dir.value(), "k").filename(), "k-audio.m4a");

  // A file where the directory should be is the I/O error; no data directory is AppDataDir.
  std::ofstream(root / "blocked").put('x');
  // The temporary stream above is closed at the end of its own statement, so the blocking file is
  // already on disk when videos_dir runs.
  const auto blocked = videos_dir(root / "blocked");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, DownloadError::Kind::Io);
  const auto none = videos_dir("");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error_text().rfind("app data dir resolution failed: ", 0), 0u);
  std::filesystem::remove_all(root);
}

// Io and request errors show their detail with no prefix, so the caller's text must make sense
// alone. LockPoisoned and already_in_progress have fixed texts and take no detail.
TEST(DownloadErrorText, EveryVariant) {
  const struct {
    DownloadError error;
    const char* text;
  } cases[] = {
      {DownloadError::invalid_video_id("a/b"), "invalid video_id: a/b"},
      {DownloadError::invalid_fetch_url("http fetch not allowed"),
       "invalid fetch URL: http fetch not allowed"},
      {DownloadError::already_in_progress(), "download already in progress"},
      {DownloadError::http_status(404), "HTTP 404"},
      {DownloadError::request("Couldn't connect to server"), "Couldn't connect to server"},
      {DownloadError::io("cannot write x: No space left on device"),
       "cannot write x: No space left on device"},
      {DownloadError{DownloadError::Kind::LockPoisoned, {}}, "active-downloads lock poisoned"},
      {DownloadError::app_data_dir("no home"), "app data dir resolution failed: no home"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_download_error(c.error), c.text);
}

// A step is 262144 bytes, and reaching it exactly is enough: 262143 + 1 gives an event. Events
// carry the real running total, not a rounded one. With uneven chunks the totals run 200000,
// 300000, 400000, 600000, and events fall on the second and fourth. One chunk spanning several
// steps still yields a single event.
TEST(DownloadProgressEvents, OnePerStepOfWrittenBytes) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> chunks;
    std::vector<std::uint64_t> events;  // downloaded at each due event (the final one is extra)
  } cases[] = {
      {"short body: none before the end", {1000, 200000}, {}},
      {"512 KiB in 64 KiB chunks", std::vector<std::uint64_t>(8, 65536), {262144, 524288}},
      {"uneven chunks", {200000, 100000, 100000, 200000}, {300000, 600000}},
      {"one big chunk", {1048576}, {1048576}},
      {"just under a step", {262143, 1}, {262144}},
      {"empty chunks count nothing", {0, 0, 262144}, {262144}},
  };
  for (const auto& c : cases) {
    // A new meter for each case, because it keeps the running total between calls to add().
    ProgressMeter meter;
    std::vector<std::uint64_t> events;
    for (std::uint64_t n : c.chunks)
      if (meter.add(n)) events.push_back(meter.downloaded());
    EXPECT_EQ(events, c.events) << c.name;
  }
}

TEST(DownloadProgressEvents, PayloadKeysInOrder) {
  // Comparing the dumped text makes key order count; a JSON type that sorts its keys would put
  // "downloaded" first and fail.
  const OrderedJson payload = progress_payload({"lake__macos__hevc", 524288, 592134});
  EXPECT_EQ(payload.dump(),
            R"({"video_id":"lake__macos__hevc","downloaded":524288,"total":592134})");
}

}  // namespace
}  // namespace nolu::download
