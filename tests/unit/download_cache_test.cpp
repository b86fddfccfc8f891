// The download and cache operations against the fixture server, over real
// TLS with certificate checks on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app_fixture.h"
#include "download/cache.h"
#include "download/commands.h"
#include "fixture_server.h"
#include "platform/fake/fake_platform.h"
#include "shell/shell.h"
#include "test_support.h"
#include "youtube_proxy/commands.h"

namespace nolu::download {
namespace {

namespace fs = std::filesystem;
using testing::FixtureServer;

// Opened in binary mode, as the result is compared byte for byte with media files. A file that
// cannot be opened gives an empty string, not an error.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Percent-encodes a whole URL so that it can travel as a query value: "a/b" becomes "a%2Fb".
// Without this a ? or & in the target would be read as part of the outer URL.
std::string url_encode(const std::string& text) {
  std::string out;
  // Room for the percent sign, two digits and the terminating zero.
  char hex[4];
  // unsigned char, because std::isalnum is undefined for negative values and the format needs 0 to
  // 255.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// A name for a held delivery of the fixture server; releases are sticky, so
// every hold gets a name of its own.
std::string hold_name(const char* what) {
  // The process id keeps names apart between test processes, the counter within one: "dl-4711-1",
  // then "dl-4711-2".
  static int next = 0;
  return std::string(what) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++next);
}

// Waits (at most bound) until done() holds; true when it did.
template <class Fn>
bool eventually(Fn done, std::chrono::seconds bound = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The condition is tested before the clock, so it is tried at least once, even with a bound of
  // zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Gives each test its own temporary directory, HTTP client, set of active downloads and event
// list, while the fixture server is shared. The download functions take everything through ctx_,
// so a test can change one setting, such as the CA file, without touching the others.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = FixtureServer::get();
    // Without a server the tests are skipped, not failed. root_ is still empty then, which
    // TearDown checks before it removes anything.
    if (!server_->ok()) GTEST_SKIP() << server_->why();
    root_ = test::make_temp_dir("nolu-dl");
    auto http = HttpClient::build(HttpClientOptions{});
    ASSERT_TRUE(http) << http.error();
    ctx_.http = http.value();
    ctx_.active = std::make_shared<ActiveDownloads>();
    shell::Deployment deployment;
    deployment.youtube_web_host = "www.youtube.com";
    // updates.nolu.test is left out on purpose: the refusal tests use it as a host that is not
    // allowed.
    deployment.media_hosts = {"catalog.nolu.test", "media.nolu.test"};
    ctx_.allow = fetch_allow_list(deployment);
    ctx_.extra_ca_file = FixtureServer::ca_file().string();
    ctx_.app_data = root_ / "data";
    ctx_.emit_progress = [this](const DownloadProgress& p) {
      // Downloads may run on a thread of their own while the test reads the events, so both sides
      // take this mutex.
      std::lock_guard lock(events_mutex_);
      events_.push_back(p);
    };
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::string media(const std::string& path) const { return server_->url("media.nolu.test", path); }
  static std::string media_bytes(const std::string& rel) {
    return read_all(FixtureServer::media_dir() / rel);
  }
  // SetUp does not create this directory; the download and cache functions do it when they need
  // it.
  fs::path videos() const { return root_ / "data" / "videos"; }

  // Names in the cache directory, sorted.
  std::vector<std::string> cache_files() const {
    std::vector<std::string> names;
    // With an error code a missing directory gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(videos(), ec))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Lets the held deliveries of that name finish.
  void release(const std::string& hold) {
    // The release is an ordinary request to the same server, so it needs the extra CA file as
    // well.
    HttpRequest request;
    request.extra_ca_file = ctx_.extra_ca_file;
    auto released = ctx_.http->fetch(Url::parse(media("/release/" + hold)).value(), request);
    EXPECT_TRUE(released) << released.error();
  }
  // Returns a copy, so that the caller can go through it while a download adds more.
  std::vector<DownloadProgress> events() {
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  bool active(const std::string& key) {
    std::lock_guard lock(ctx_.active->mutex);
    return ctx_.active->keys.count(key) > 0;
  }
  bool no_active_keys() {
    std::lock_guard lock(ctx_.active->mutex);
    return ctx_.active->keys.empty();
  }

  // Shared with other tests and not deleted here.
  FixtureServer* server_ = nullptr;
  fs::path root_;
  DownloadContext ctx_;
  std::mutex events_mutex_;
  std::vector<DownloadProgress> events_;
};

constexpr const char* kBig = "videos/open-sky-h264.mp4";         // 592,134 bytes
constexpr const char* kSmall = "videos/ember-glow-preview.mp4";  // under 256 KiB

TEST_F(DownloadTest, StreamsIntoTheCacheWithProgressEvents) {
  const std::string body = media_bytes(kBig);
  // Makes sure the fixture file is long enough for two step events to be due before the final one.
  ASSERT_GT(body.size(), 2 * ProgressMeter::kStep);
  const std::string key = "open-sky__macos__h264";

  auto done = download_video(ctx_, key, media(std::string("/") + kBig));
  ASSERT_TRUE(done) << done.error_text();
  EXPECT_EQ(done.value(), (videos() / (key + ".mp4")).string());
  EXPECT_EQ(read_all(done.value()), body);
  // Also shows that the partial file is gone once the video is in place.
  EXPECT_EQ(cache_files(), std::vector<std::string>{key + ".mp4"});
  EXPECT_TRUE(no_active_keys());

  const auto seen = events();
  ASSERT_GE(seen.size(), 3u);  // at least two steps, then the final event
  // At most one event per full step, plus the final one. With a step of 262,144 bytes, for
  // example, 592,134 bytes allow 2 + 1 = 3.
  ASSERT_LE(seen.size(), body.size() / ProgressMeter::kStep + 1);
  std::uint64_t last = 0;
  // Leaves out the last event, which reports the end of the body and may follow less than a full
  // step after the one before.
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].video_id, key);
    EXPECT_EQ(seen[i].total, body.size());
    EXPECT_GE(seen[i].downloaded - last, ProgressMeter::kStep) << i;
    last = seen[i].downloaded;
  }
  EXPECT_EQ(seen.back().downloaded, body.size());
  EXPECT_EQ(seen.back().total, body.size());

  // Cached now: answered at once, nothing fetched, no event.
  auto again = download_video(ctx_, key, media("/fail/500"));
  // The address would answer 500, so success can only come from the cache.
  ASSERT_TRUE(again) << again.error_text();
  EXPECT_EQ(again.value(), done.value());
  EXPECT_EQ(events().size(), seen.size());
}

TEST_F(DownloadTest, ShortAndUnannouncedBodies) {
  const std::string small = media_bytes(kSmall);
  const struct {
    const char* key;
    std::string path;
    // The total the events should carry: the announced length, or 0 when the server sends chunks
    // and announces none.
    std::uint64_t total;
  } cases[] = {
      {"short", std::string("/") + kSmall, small.size()},
      {"chunked", std::string("/chunked/") + kSmall, 0},
      {"three-hops", std::string("/redirect/3/") + kSmall, small.size()},
      {"ten-hops", std::string("/redirect/10/") + kSmall, small.size()},
  };
  for (const auto& c : cases) {
    {
      // The cases share one event list, so it is emptied before each download.
      std::lock_guard lock(events_mutex_);
      events_.clear();
    }
    auto done = download_video(ctx_, c.key, media(c.path));
    ASSERT_TRUE(done) << c.key << ": " << done.error_text();
    EXPECT_EQ(read_all(done.value()), small) << c.key;
    const auto seen = events();
    // The small file never fills a progress step, so nothing is reported before the end. Ten
    // redirects are still followed; the refusal test shows that eleven are not.
    ASSERT_EQ(seen.size(), 1u) << c.key;  // only the final event
    EXPECT_EQ(seen[0].downloaded, small.size()) << c.key;
    EXPECT_EQ(seen[0].total, c.total) << c.key;
  }
}

// A reply that is not a whole file must never become the cached video or
// audio: no final event, no file, the key free again.
TEST_F(DownloadTest, OnlyAWholeFileIsCached) {
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"/fail/204", "HTTP 204"},
      {"/fail/206?body=a%20piece", "HTTP 206"},  // a piece, though nobody asked for a range
      {"/fail/200?body=", "the server sent an empty body"},
      {std::string("/cut/") + kSmall + "?length=none",
       "the body has no announced length and ended with the connection"},
  };
  // Both calls use the same key in every round. This works only if a failed round leaves no cached
  // file, which would answer the next call, and no mark, which would refuse it.
  for (const auto& c : cases) {
    auto video = download_video(ctx_, "whole", media(c.path));
    ASSERT_FALSE(video) << c.path;
    EXPECT_EQ(video.error_text(), c.error) << c.path;
    auto audio = cache_audio_file(ctx_, "whole", media(c.path));
    ASSERT_FALSE(audio) << c.path;
    EXPECT_EQ(audio.error_text(), c.error) << c.path;
    EXPECT_TRUE(cache_files().empty()) << c.path;
    EXPECT_TRUE(no_active_keys()) << c.path;
    // The final event stands for a complete body, so none of these replies may cause one.
    EXPECT_TRUE(events().empty()) << c.path;
  }
}

TEST_F(DownloadTest, RefusalsLeaveNothingBehind) {
  const std::string file = std::string("/") + kSmall;
  // The fixture server serves this host too, so a refusal comes from the allow list and not from a
  // failed connection.
  const std::string updates = server_->url("updates.nolu.test", file);
  // The first cases fail on the key or on the given URL. The redirect cases start from an allowed
  // URL and fail at the target, which shows that host, scheme and credentials are checked again at
  // each hop.
  const struct {
    const char* key;
    std::string url;
    std::string error;
  } cases[] = {
      {"a/b", media(file), "invalid video_id: a/b"},
      {"", media(file), "invalid video_id: "},
      {"k", "http://media.nolu.test/x.mp4", "invalid fetch URL: http fetch not allowed"},
      {"k", updates, "invalid fetch URL: host not allowed: updates.nolu.test"},
      {"k", "https://127.0.0.1:" + std::to_string(server_->port()) + file,
       "invalid fetch URL: host not allowed: 127.0.0.1"},
      {"k", media("/redirect-to?url=" + url_encode(updates)),
       "invalid fetch URL: host not allowed: updates.nolu.test"},
      {"k", media("/redirect-to?url=" + url_encode("http://media.nolu.test" + file)),
       "invalid fetch URL: http fetch not allowed"},
      {"k", "https://user:pw@media.nolu.test:" + std::to_string(server_->port()) + file,
       "invalid fetch URL: credentials in URL not allowed"},
      {"k",
       media("/redirect-to?url=" + url_encode("https://user:pw@media.nolu.test:" +
                                              std::to_string(server_->port()) + file)),
       "invalid fetch URL: credentials in URL not allowed"},
      {"k", media("/redirect/11" + file), "too many redirects (more than 10)"},
      {"k", media("/fail/404"), "HTTP 404"},
      {"k", media("/fail/503?body=down"), "HTTP 503"},
      {"k", media("/redirect-to?url=x"), "HTTP 404"},  // relative target on the same host
  };
  for (const auto& c : cases) {
    auto refused = download_video(ctx_, c.key, c.url);
    ASSERT_FALSE(refused) << c.url;
    EXPECT_EQ(refused.error_text(), c.error) << c.url;
    EXPECT_TRUE(cache_files().empty()) << c.url;
    EXPECT_TRUE(no_active_keys()) << c.url;
  }
  // None of the cases got as far as a finished body, so the list is still empty after the whole
  // loop.
  EXPECT_TRUE(events().empty());
}

TEST_F(DownloadTest, UntrustedCertificateIsARequestError) {
  ctx_.extra_ca_file.clear();  // the local CA is not in the system store
  auto refused = download_video(ctx_, "k", media(std::string("/") + kSmall));
  ASSERT_FALSE(refused);
  // A failed certificate check counts as a request error, like a lost connection, not as an I/O
  // error.
  EXPECT_EQ(refused.error().kind, DownloadError::Kind::Request);
  EXPECT_NE(refused.error_text().find("certificate"), std::string::npos) << refused.error_text();
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(DownloadTest, SecondDownloadOfARunningKeyIsRefused) {
  const std::string key = "held-key";
  const std::string hold = hold_name("dl");
  // Starts out as an error, so the test fails if the thread never stores a result.
  DownloadResult<std::string> first = DownloadError::io("not run");
  std::thread running(
      [&] { first = download_video(ctx_, key, media("/hold/" + hold + "/" + kBig)); });

  // Running: marked, and half the body is in the partial file.
  const bool streaming = eventually([&] {
    std::error_code ec;
    // file_size returns the largest possible value when it fails, which is also above 0, so the
    // error code has to be checked as well.
    return active(key) && fs::file_size(videos() / (key + ".tmp"), ec) > 0 && !ec;
  });
  EXPECT_TRUE(streaming);

  // Another URL under the same key: the running mark goes by key, not by address.
  auto second = download_video(ctx_, key, media(std::string("/") + kSmall));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error_text(), "download already in progress");
  // The refused call must not clear a mark it did not set, or a third call could start writing to
  // the same partial file.
  EXPECT_TRUE(active(key));  // the mark still belongs to the running download

  // Another key is not held up.
  auto other = download_video(ctx_, "other", media(std::string("/") + kSmall));
  EXPECT_TRUE(other) << other.error_text();

  // Has to come before the join, because the download thread is waiting for the rest of the held
  // body.
  release(hold);
  running.join();
  ASSERT_TRUE(first) << first.error_text();
  EXPECT_EQ(read_all(first.value()), media_bytes(kBig));
  EXPECT_TRUE(no_active_keys());
}

// Partial files left by killed downloads go at start and when their key is
// deleted; a file a running download holds (flock) stays.
TEST(DownloadLeftovers, UnheldPartialFilesAreRemoved) {
  // Needs no server and no HTTP client, so it runs outside the fixture and even where that one is
  // skipped.
  const fs::path root = test::make_temp_dir("nolu-left");
  const fs::path videos = root / "videos";
  fs::create_directories(videos);
  const std::vector<std::string> leftovers = {
      "a.tmp",       "a-audio.0123456789abcdef.tmp-audio", "a-audio.tmp-audio",
      "b.tmp",       "b-audio.fedcba9876543210.tmp-audio",
      "a-audio.tmp",  // the partial video of the key "a-audio", not of "a"
  };
  const std::vector<std::string> kept = {"a.mp4", "a-audio.m4a", "b.webm", "notes.txt"};
  for (const auto& name : leftovers) std::ofstream(videos / name) << "part";
  for (const auto& name : kept) std::ofstream(videos / name) << "whole";
  // Plays the part of a running audio download. A flock belongs to the open file, not to the
  // process, so this lock also holds against a second open of the same file from this same
  // process.
  const int held = ::open((videos / "a-audio.1111111111111111.tmp-audio").c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(videos)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  };

  DownloadContext ctx;
  ctx.app_data = root;
  // Deleting "a" takes its finished video and audio and the partial files nobody holds. The locked
  // file stays, and so does "a-audio.tmp", which belongs to a different key although its name
  // begins the same way.
  ASSERT_TRUE(delete_video_cache(ctx, "a"));
  EXPECT_EQ(names(), (std::vector<std::string>{"a-audio.1111111111111111.tmp-audio", "a-audio.tmp",
                                               "b-audio.fedcba9876543210.tmp-audio", "b.tmp",
                                               "b.webm", "notes.txt"}));

  // The clean-up at start looks at partial files of every key, so those of "b" and "a-audio" go
  // now. Finished files and unrelated ones are not touched.
  remove_leftover_partials(root);
  EXPECT_EQ(names(), (std::vector<std::string>{"a-audio.1111111111111111.tmp-audio", "b.webm",
                                               "notes.txt"}));

  ::close(held);  // the download ended without its clean-up
  // Closing the descriptor gave up the lock, so the file now counts as left over.
  remove_leftover_partials(root);
  EXPECT_EQ(names(), (std::vector<std::string>{"b.webm", "notes.txt"}));
  remove_leftover_partials(root / "missing");  // nothing to clean, nothing created
  EXPECT_FALSE(fs::exists(root / "missing"));
  fs::remove_all(root);
}

TEST_F(DownloadTest, CleanUpPassesOverARunningDownload) {
  const std::string key = "running";
  const std::string hold = hold_name("clean");
  DownloadResult<std::string> first = DownloadError::io("not run");
  std::thread running(
      [&] { first = download_video(ctx_, key, media("/hold/" + hold + "/" + kBig)); });
  // Waits until the partial file has content, so that the clean-up below really meets a download
  // in progress.
  EXPECT_TRUE(eventually([&] {
    std::error_code ec;
    return fs::file_size(videos() / (key + ".tmp"), ec) > 0 && !ec;
  }));

  // Both ways of removing partial files are tried on the key that is running; its .tmp file has to
  // survive the two of them.
  remove_leftover_partials(ctx_.app_data);
  ASSERT_TRUE(delete_video_cache(ctx_, key));
  EXPECT_TRUE(fs::exists(videos() / (key + ".tmp")));

  release(hold);
  running.join();
  ASSERT_TRUE(first) << first.error_text();
  // The download must be able to finish into the file it had open, with no part of the body
  // missing.
  EXPECT_EQ(read_all(first.value()), media_bytes(kBig));
  EXPECT_EQ(cache_files(), std::vector<std::string>{key + ".mp4"});
}

TEST_F(DownloadTest, InterruptedDownloadIsCleanedUp) {
  const std::string key = "cut";
  fs::create_directories(videos());
  // A partial file from an earlier run must neither block the new download nor be left behind when
  // that one fails.
  std::ofstream(videos() / (key + ".tmp")) << "left by an earlier run";

  auto cut = download_video(ctx_, key, media(std::string("/cut/") + kBig));
  ASSERT_FALSE(cut);
  // The connection ended before the announced length was reached, which is a failure of the
  // transfer and not of the disk.
  EXPECT_EQ(cut.error().kind, DownloadError::Kind::Request) << cut.error_text();
  EXPECT_TRUE(cache_files().empty());
  EXPECT_TRUE(no_active_keys());

  // A failed status removes a stale partial file as well, and the key is free again.
  std::ofstream(videos() / (key + ".tmp")) << "stale";
  auto missing = download_video(ctx_, key, media("/fail/404"));
  EXPECT_EQ(missing.error_text(), "HTTP 404");
  EXPECT_TRUE(cache_files().empty());

  // The same key works at once: the failed attempts left no mark behind, and the new body does not
  // mix with older content.
  auto retried = download_video(ctx_, key, media(std::string("/") + kBig));
  ASSERT_TRUE(retried) << retried.error_text();
  EXPECT_EQ(cache_files(), std::vector<std::string>{key + ".mp4"});
}

TEST_F(DownloadTest, FinishedDownloadLeavesOneVideoFile) {
  const std::string key = "lake";
  fs::create_directories(videos());
  std::ofstream(videos() / (key + ".mp4")) << "older mp4";
  std::ofstream(videos() / (key + "-audio.m4a")) << "audio";

  // The extension comes from the path, without the query: "?sig=1" does not end up in the file
  // name. Once the .webm is in place the older .mp4 of the key is removed, while its audio file
  // stays.
  auto done = download_video(ctx_, key, media("/videos/lake-dawn-vp9.webm?sig=1"));
  ASSERT_TRUE(done) << done.error_text();
  EXPECT_EQ(fs::path(done.value()).filename(), key + ".webm");
  EXPECT_EQ(cache_files(), (std::vector<std::string>{key + "-audio.m4a", key + ".webm"}));
}

TEST_F(DownloadTest, RenameFailureIsAnIoErrorAfterTheFinalEvent) {
  const std::string key = "blocked";
  // A non-empty directory where the video file should go.
  fs::create_directories(videos() / (key + ".mp4") / "inside");

  // The directory does not count as a cached video, so the download runs to its end. Only the last
  // step fails, since a file cannot be renamed over a directory.
  auto failed = download_video(ctx_, key, media(std::string("/") + kSmall));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, DownloadError::Kind::Io);
  EXPECT_NE(failed.error_text().find(key + ".mp4"), std::string::npos) << failed.error_text();
  const auto seen = events();
  // The final event is sent before the rename, so an event with the full size does not yet prove
  // that the file is in the cache.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].downloaded, media_bytes(kSmall).size());
  // A failed rename still has to remove the partial file and free the key.
  EXPECT_FALSE(fs::exists(videos() / (key + ".tmp")));
  EXPECT_TRUE(no_active_keys());
}

TEST_F(DownloadTest, CachePathAndDelete) {
  const std::string key = "both";
  auto none = get_video_cache_path(ctx_, key);
  ASSERT_TRUE(none) << none.error_text();
  // Nothing cached is a successful answer without a value, different from the error given for an
  // invalid key.
  EXPECT_FALSE(none.value().has_value());
  EXPECT_TRUE(fs::is_directory(videos()));  // even a lookup makes the directory

  // "bother.mp4" begins with the key "both", so matching files by prefix alone would delete it.
  for (const char* name : {"both.mp4", "both.webm", "both-audio.m4a", "both.tmp",
                           "both-audio.x.tmp-audio", "bother.mp4"})
    std::ofstream(videos() / name) << name;
  auto found = get_video_cache_path(ctx_, key);
  ASSERT_TRUE(found && found.value());
  // With both kinds present the .webm is preferred to the .mp4.
  EXPECT_EQ(*found.value(), (videos() / "both.webm").string());

  ASSERT_TRUE(delete_video_cache(ctx_, key));
  // Partial files no download holds go too; another key's files stay.
  EXPECT_EQ(cache_files(), (std::vector<std::string>{"bother.mp4"}));
  EXPECT_FALSE(get_video_cache_path(ctx_, key).value().has_value());
  EXPECT_TRUE(delete_video_cache(ctx_, key));  // nothing cached: still fine

  // The directory removed by hand comes back with the next command.
  fs::remove_all(videos());
  EXPECT_TRUE(delete_video_cache(ctx_, key));
  EXPECT_TRUE(fs::is_directory(videos()));

  // A key becomes part of a file name, so path separators, dots and empty text are refused before
  // the disk is touched.
  for (const char* bad : {"../x", "a.b", ""}) {
    EXPECT_EQ(get_video_cache_path(ctx_, bad).error_text(),
              std::string("invalid video_id: ") + bad);
    EXPECT_EQ(delete_video_cache(ctx_, bad).error_text(), std::string("invalid video_id: ") + bad);
  }
}

TEST_F(DownloadTest, AudioFileIsFetchedOnceAndCallsNeverShareAPartialFile) {
  const std::string sound = "sounds/soft-rain.m4a";
  auto done = cache_audio_file(ctx_, "rain", media("/" + sound));
  ASSERT_TRUE(done) << done.error_text();
  EXPECT_EQ(done.value(), (videos() / "rain-audio.m4a").string());
  EXPECT_EQ(read_all(done.value()), media_bytes(sound));
  EXPECT_TRUE(cache_audio_file(ctx_, "rain", media("/fail/500")));  // cached: not fetched

  // Two calls for one key at once: each has a partial file of its own.
  const std::string hold = hold_name("audio");
  // Two results that start as errors, one for each thread.
  DownloadResult<std::string> a = DownloadError::io("not run"), b = DownloadError::io("not run");
  std::thread ta([&] { a = cache_audio_file(ctx_, "pair", media("/hold/" + hold + "/" + sound)); });
  std::thread tb([&] { b = cache_audio_file(ctx_, "pair", media("/hold/" + hold + "/" + sound)); });
  // Counts names of the form "pair-audio.<something>.tmp-audio". The suffix is 10 characters long,
  // and the size test keeps the subtraction from going below zero.
  auto partials = [&] {
    const auto names = cache_files();
    return std::count_if(names.begin(), names.end(), [](const std::string& n) {
      return n.rfind("pair-audio.", 0) == 0 && n.size() > 10 &&
             n.substr(n.size() - 10) == ".tmp-audio";
    });
  };
  // Both deliveries are held, so two partial files have to exist at the same time before either
  // call can finish.
  EXPECT_TRUE(eventually([&] { return partials() == 2; }));
  release(hold);
  ta.join();
  tb.join();
  ASSERT_TRUE(a) << a.error_text();
  ASSERT_TRUE(b) << b.error_text();
  // Both calls end in the same final name. Whichever rename comes last, the file is whole, because
  // each call wrote only to its own partial file.
  EXPECT_EQ(read_all(videos() / "pair-audio.m4a"), media_bytes(sound));
  EXPECT_EQ(partials(), 0);

  auto missing = cache_audio_file(ctx_, "gone", media("/fail/404"));
  EXPECT_EQ(missing.error_text(), "HTTP 404");
  // An audio body that breaks off must not become the cached file, nor leave its partial file
  // behind.
  auto cut = cache_audio_file(ctx_, "gone", media("/cut/" + sound));
  EXPECT_FALSE(cut);
  EXPECT_FALSE(fs::exists(videos() / "gone-audio.m4a"));
  EXPECT_EQ(partials(), 0);
  EXPECT_EQ(cache_audio_file(ctx_, "x", "http://media.nolu.test/a.m4a").error_text(),
            "invalid fetch URL: http fetch not allowed");
  EXPECT_TRUE(no_active_keys());  // audio takes no mark
}

TEST_F(DownloadTest, RemoteFileSize) {
  // The size is taken from the file on disk, so the test does not depend on the number in the
  // comment on kBig.
  const std::uint64_t size = media_bytes(kBig).size();
  const struct {
    std::string path;
    std::uint64_t expected;
  } cases[] = {
      {std::string("/") + kBig, size},
      {std::string("/no-head/") + kBig, size},  // HEAD refused with 405: asked with GET
      {std::string("/chunked/") + kBig, 0},     // no length announced
      {std::string("/redirect/2/") + kBig, size},
  };
  for (const auto& c : cases) {
    auto got = get_video_file_size(ctx_, media(c.path));
    // A missing length is a success with the value 0, so callers have to read 0 as unknown.
    ASSERT_TRUE(got) << c.path << ": " << got.error_text();
    EXPECT_EQ(got.value(), c.expected) << c.path;
  }
  // The allow list applies to size queries too, although they store nothing.
  EXPECT_EQ(get_video_file_size(ctx_, "https://elsewhere.test/x").error_text(),
            "invalid fetch URL: host not allowed: elsewhere.test");
  EXPECT_FALSE(fs::exists(videos()));  // the one command that leaves the cache alone
}

TEST_F(DownloadTest, CommandsAnswerThroughTheDispatch) {
  test::AppWorld world({"main"});
  world.config.deployment.media_hosts = {"media.nolu.test"};
  world.config.deployment.youtube_web_host = "www.youtube.com";
  world.config.deployment.extra_ca_file = FixtureServer::ca_file().string();
  // The commands look up the HTTP client and the set of active downloads in the shell, so both
  // have to be there before the first dispatch.
  world.shell.manage(HttpClient::build(HttpClientOptions{}).value());
  world.shell.manage(ctx_.active);
  commands::CommandRegistry registry;
  provide_download_commands(registry);
  youtube_proxy::provide_youtube_proxy_commands(registry);

  std::mutex mutex;
  std::condition_variable answered;
  std::optional<Json> answer;
  // Turns the callback of a dispatch into a plain return value. The answer may come from another
  // thread, hence the lock and the wait, and a success or an error is wrapped as {"ok": ...} or
  // {"error": ...} so that one comparison covers both.
  auto call = [&](const std::string& command, Json args) {
    answer.reset();
    registry.dispatch(world.shell, shell::Invocation{"main", command, std::move(args)},
                      [&](Result<Json> r) {
                        std::lock_guard lock(mutex);
                        answer = r.ok() ? Json{{"ok", r.value()}} : Json{{"error", r.error()}};
                        answered.notify_all();
                      });
    std::unique_lock lock(mutex);
    // Testing the condition also covers an answer that arrived before the wait began. After 60
    // seconds the call gives "no answer" instead of hanging the run.
    answered.wait_for(lock, std::chrono::seconds(60), [&] { return answer.has_value(); });
    return answer.value_or(Json("no answer"));
  };

  const std::string url = media(std::string("/") + kSmall);
  const fs::path app_videos = world.platform.paths().app_data / "videos";
  const std::string video = (app_videos / "k.mp4").string();
  const std::string audio = (app_videos / "k-audio.m4a").string();
  // The steps depend on their order: the lookup gives null, then the path after the download, then
  // null again after the delete.
  const struct {
    const char* command;
    Json args;
    Json answer;
  } steps[] = {
      {"get_video_cache_path", {{"videoId", "k"}}, {{"ok", nullptr}}},
      {"download_video", {{"videoId", "k"}, {"url", url}}, {{"ok", video}}},
      {"get_video_cache_path", {{"videoId", "k"}}, {{"ok", video}}},
      {"get_video_file_size", {{"url", url}}, {{"ok", media_bytes(kSmall).size()}}},
      {"cache_audio_file", {{"videoId", "k"}, {"url", url}}, {{"ok", audio}}},
      {"delete_video_cache", {{"videoId", "k"}}, {{"ok", nullptr}}},
      {"get_video_cache_path", {{"videoId", "k"}}, {{"ok", nullptr}}},
      {"download_video",
       {{"videoId", "k"}, {"url", "http://media.nolu.test/a.mp4"}},
       {{"error", "invalid fetch URL: http fetch not allowed"}}},
      {"delete_video_cache", {{"videoId", "a/b"}}, {{"error", "invalid video_id: a/b"}}},
  };
  for (const auto& step : steps)
    EXPECT_EQ(call(step.command, step.args), step.answer) << step.command;
  EXPECT_GT(world.platform.loop().pending_posts(),
            0u);  // the progress event, on its way to the pages

  // The port is chosen at run time, so only the form of the address is checked. An error answer
  // has no "ok" entry, gives empty text and fails the match.
  const Json origin = call("get_youtube_proxy_origin", Json::object());
  EXPECT_TRUE(std::regex_match(origin.value("ok", ""), std::regex(R"(http://127\.0\.0\.1:\d+)")))
      << origin;
  // The registry was declared before the mutex and the condition variable and so would outlive
  // them. It is shut down here while what the callback refers to still exists.
  registry.shutdown();
}

TEST(DownloadContextOfTheShell, NeedsTheManagedStateAndUsesTheDeployment) {
  const fs::path root = test::make_temp_dir("nolu-dlctx");
  platform::fake::FakePlatform platform(root);
  shell::ApplicationConfiguration config;
  config.deployment.media_hosts = {"media.example"};
  config.deployment.extra_ca_file = "/ca.pem";
  shell::Shell shell(platform, config);

  // Before the two services are registered the context is an error with a readable text, not a
  // crash.
  auto missing = download_context(shell);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the download service is not set up");

  shell.manage(HttpClient::build(HttpClientOptions{}).value());
  shell.manage(std::make_shared<ActiveDownloads>());
  auto ctx = download_context(shell);
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->app_data, platform.paths().app_data);
  EXPECT_EQ(ctx->extra_ca_file, "/ca.pem");
  EXPECT_TRUE(host_allowed(ctx->allow, "media.example"));
  // The context must share the shell's set of active downloads. With a set of its own for each
  // call, a second download of a running key would not be noticed.
  EXPECT_EQ(ctx->active, shell.state<ActiveDownloads>());
  fs::remove_all(root);
}

}  // namespace
}  // namespace nolu::download
