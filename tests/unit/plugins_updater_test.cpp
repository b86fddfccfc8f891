// The updater: versions, the manifest, and check / download / install
// against a scripted server, with real minisign signatures.
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "plugins_support.h"
#include "updater/updater.h"

namespace nolu::updater {
namespace {

namespace fs = std::filesystem;
using plugin_test::Harness;
using plugin_test::read_file;
using plugin_test::TempDir;
using plugin_test::write_file;

const std::string kSigned = std::string(NOLU_SOURCE_DIR) + "/tests/fixtures/updates/signed/";

// Encodes with the standard alphabet and padding. The length macro counts the terminating zero
// that sodium writes, so the last character is dropped: three bytes give a buffer of five and a
// result of four. sodium_init returns 1 when it has already run, which is why the check accepts
// anything from 0 up.
std::string base64(const std::string& bytes) {
  EXPECT_GE(sodium_init(), 0);
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

TEST(UpdaterVersions, FollowSemanticVersionPrecedence) {
  // The third value is the sign of comparing the first version with the second. The pairs show
  // that numbers compare as numbers (0.10.0 is above 0.9.9, beta.2 below beta.11), that a
  // pre-release ranks below its release, that a numeric part ranks below a word, and that build
  // data after the plus sign is ignored.
  const std::tuple<const char*, const char*, int> cases[] = {
      {"0.1.5", "0.2.0", -1},
      {"0.10.0", "0.9.9", 1},
      {"1.0.0", "1.0.0", 0},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"2.0.0", "1.99.99", 1},
      {"1.0.0+build.5", "1.0.0", 0},
  };
  for (const auto& [a, b, expected] : cases) {
    EXPECT_EQ(compare_versions(shell::parse_semver(a), shell::parse_semver(b)), expected)
        << a << " vs " << b;
    // Swapping the arguments must flip the sign, which catches a comparison that handles just one
    // direction; an equal pair stays 0.
    EXPECT_EQ(compare_versions(shell::parse_semver(b), shell::parse_semver(a)), -expected)
        << b << " vs " << a;
  }
}

TEST(UpdaterManifest, ReadsTheReleaseOfThisPlatformOrSaysWhyNot) {
  const std::string sig = read_file(kSigned + "package.bin.minisig");
  const Json good = {
      {"version", "0.2.0"},
      {"notes", "Faster."},
      {"pub_date", "2025-01-31T12:00:00Z"},
      {"platforms",
       {{"linux-x86_64", {{"url", "https://u.example/p"}, {"signature", base64(sig)}}}}}};
  auto release = parse_manifest(good.dump(), "linux-x86_64");
  ASSERT_TRUE(release.ok()) << release.error();
  EXPECT_EQ(release->version, "0.2.0");
  EXPECT_EQ(release->notes, "Faster.");
  EXPECT_EQ(release->date, "2025-01-31T12:00:00Z");
  EXPECT_EQ(release->url, "https://u.example/p");
  EXPECT_EQ(release->signature, sig);

  // Both helpers edit a copy of the good manifest, so each failing text below differs from a valid
  // one in a single place.
  auto without = [&](const char* key) {
    Json j = good;
    j.erase(key);
    return j.dump();
  };
  auto with = [&](const Json::json_pointer& at, Json value) {
    Json j = good;
    j[at] = std::move(value);
    return j.dump();
  };
  // An array is refused with the same message as broken JSON, although it parses. A platform entry
  // that is absent, filed under another architecture or given a url that is not a string leads to
  // one message naming the wanted platform, while an undecodable signature has its own.
  const std::pair<std::string, const char*> failures[] = {
      {"{\"version\": ", "not valid JSON"},
      {"[]", "not valid JSON"},
      {without("version"), "no valid release version"},
      {with("/version"_json_pointer, "v2"), "no valid release version"},
      {without("platforms"), "no valid release for linux-x86_64"},
      {with("/platforms"_json_pointer, {{"linux-aarch64", good["platforms"]["linux-x86_64"]}}),
       "no valid release for linux-x86_64"},
      {with("/platforms/linux-x86_64/url"_json_pointer, 5), "no valid release for linux-x86_64"},
      {with("/platforms/linux-x86_64/signature"_json_pointer, "%%%"), "is not base64"},
  };
  for (const auto& [text, error] : failures) {
    auto parsed = parse_manifest(text, "linux-x86_64");
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().find(error), std::string::npos) << parsed.error();
  }
  // Notes are optional; the signature may also be the file's own text.
  auto plain =
      parse_manifest(with("/platforms/linux-x86_64/signature"_json_pointer, sig), "linux-x86_64");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->signature, sig);
  EXPECT_EQ(parse_manifest(without("notes"), "linux-x86_64")->notes, "");
}

// A server whose answers the test sets, recording what was asked.
class FakeServer {
 public:
  void serve(const std::string& url, long status, std::string body) {
    std::lock_guard lock(mutex_);
    answers_[url] = shell::https::Response{status, "", {}, url, std::move(body)};
  }
  // An error set here wins over an answer served for the same url, because the fetcher looks at
  // the errors first.
  void fail(const std::string& url, std::string error) {
    std::lock_guard lock(mutex_);
    errors_[url] = std::move(error);
  }
  // The record of requests is dropped together with the answers, so a url that is not served again
  // afterwards answers 404.
  void clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
    errors_.clear();
    asked_.clear();
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // The returned function keeps a pointer to this server, so the server must outlive each plugin
  // that holds it. The lock allows it to be called from a thread other than the one that sets the
  // answers.
  Fetcher fetcher() {
    return [this](shell::https::Url url, std::size_t max_body, bool,
                  const std::string&) -> Result<shell::https::Response> {
      std::lock_guard lock(mutex_);
      // The request is recorded before the answer is chosen, so failed and unknown urls show up in
      // asked as well.
      asked_.push_back(url.text());
      if (auto e = errors_.find(url.text()); e != errors_.end()) return make_error(e->second);
      auto it = answers_.find(url.text());
      if (it == answers_.end()) return shell::https::Response{404, "", {}, url.text(), "not here"};
      // A body of exactly max_body bytes is still accepted; one byte more is an error, not a
      // shortened body.
      if (it->second.body.size() > max_body) return make_error("too large");
      return it->second;
    };
  }

 private:
  std::mutex mutex_;
  std::map<std::string, shell::https::Response> answers_;
  std::map<std::string, std::string> errors_;
  std::vector<std::string> asked_;
};

constexpr const char* kEndpoint = "https://updates.example/latest.json";
// The last path segment has to equal the file name in the signed comment. The query is there so
// that a test can check that error messages do not repeat it.
constexpr const char* kPackageUrl = "https://updates.example/nolu-0.2.0?token=s3cr3t-t0k3n";
// package.bin signed as "file:nolu-0.2.0 version:0.2.0".
constexpr const char* kGoodSignature = "nolu-0.2.0.minisig";

class UpdaterTest : public ::testing::Test {
 public:
  // Sets up the case in which an update succeeds: version 0.1.5 installed, 0.2.0 offered with a
  // matching signature, and the package served. Tests then change one part of it. The installed
  // file gets mode 0750, whose group bits let a test see whether the old mode is carried over.
  UpdaterTest() {
    fs::create_directories(install_dir());
    write_file(installed(), "the running version");
    fs::permissions(installed(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    settings_.endpoint = kEndpoint;
    settings_.public_key = base64(read_file(kSigned + "key.pub"));
    settings_.install_path = installed();
    settings_.current_version = "0.1.5";
    settings_.target = "linux-x86_64";
    offer("0.2.0", kGoodSignature);
    server_.serve(kPackageUrl, 200, package());
  }

  // The signature file's text is read unless raw.
  void offer(const std::string& version, const std::string& signature_file,
             const std::string& url = kPackageUrl, bool raw = false) {
    const std::string signature = raw ? signature_file : read_file(kSigned + signature_file);
    const Json manifest = {
        {"version", version},
        {"notes", "Line one\nLine two"},
        {"pub_date", "2025-01-31T12:00:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", base64(signature)}}}}}};
    server_.serve(kEndpoint, 200, manifest.dump());
  }

  // The settings function reads settings_ at the moment the plugin asks for it, so tests make
  // their changes before they call make. The plugin refers to this fixture and must not outlive
  // it.
  std::unique_ptr<shell::Plugin> make() {
    Options options;
    options.settings = [this](const shell::ApplicationConfiguration&) { return settings_; };
    options.fetch = server_.fetcher();
    return make_updater_plugin(std::move(options));
  }

  Result<Json> call(shell::Plugin& plugin, std::string_view op, Json args = Json::object()) {
    return h_.call(plugin, "main", op, std::move(args));
  }

  static std::string package() { return read_file(kSigned + "package.bin"); }
  fs::path install_dir() const { return h_.root() / "install"; }
  fs::path installed() const { return install_dir() / "nolu"; }
  // The names come in directory order, unsorted; that is enough for the tests here, which expect a
  // single name.
  std::vector<std::string> install_dir_names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(install_dir()))
      out.push_back(e.path().filename().string());
    return out;
  }

  Harness h_;
  Settings settings_;
  FakeServer server_;
};

TEST_F(UpdaterTest, ANewerSignedReleaseIsOfferedInstalledAndExecutable) {
  auto plugin = make();
  auto offered = call(*plugin, "check");
  ASSERT_TRUE(offered.ok()) << offered.error();
  EXPECT_EQ((*offered)["available"], true);
  EXPECT_EQ((*offered)["version"], "0.2.0");
  EXPECT_EQ((*offered)["currentVersion"], "0.1.5");
  EXPECT_EQ((*offered)["notes"], "Line one\nLine two");
  EXPECT_EQ((*offered)["date"], "2025-01-31T12:00:00Z");
  ASSERT_TRUE((*offered)["rid"].is_number_unsigned());

  auto done = call(*plugin, "download_and_install", {{"rid", (*offered)["rid"]}});
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(read_file(installed()), package());
  // The package replaces a file of mode 0750, so the group execute bit can be there only if the
  // new file took over the old mode.
  const auto perms = fs::status(installed()).permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(perms & fs::perms::group_exec, fs::perms::none) << "the old file's mode is kept";
  EXPECT_EQ(install_dir_names(), std::vector<std::string>{"nolu"});
  // Exactly two requests are expected: installing works from the release that check found and does
  // not fetch the manifest again.
  EXPECT_EQ(server_.asked(), (std::vector<std::string>{kEndpoint, kPackageUrl}));

  // The id stays known after the install, so a repeat gets its own message and not the one for an
  // unknown id.
  auto again = call(*plugin, "install", {{"rid", (*offered)["rid"]}});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "the update is already installed");
}

TEST_F(UpdaterTest, DownloadThenInstallAsTwoSteps) {
  auto plugin = make();
  const Json rid = (*call(*plugin, "check"))["rid"];
  // Installing must be refused until download has fetched and verified the package. The refusal
  // does not use up the id, as the same one serves for both steps below.
  auto early = call(*plugin, "install", {{"rid", rid}});
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(), "the update has not been downloaded and verified yet");
  ASSERT_TRUE(call(*plugin, "download", {{"rid", rid}}).ok());
  EXPECT_EQ(read_file(installed()), "the running version") << "download alone installs nothing";
  ASSERT_TRUE(call(*plugin, "install", {{"rid", rid}}).ok());
  EXPECT_EQ(read_file(installed()), package());
}

TEST_F(UpdaterTest, CheckOffersNothingOrSaysWhy) {
  struct Case {
    const char* name;
    // Each case receives the fixture as an argument and alters one part of the working setup
    // before the plugin is made.
    std::function<void(UpdaterTest&)> arrange;
    const char* error;  // nullptr: answers null (no update)
  };
  const Case cases[] = {
      {"same version", [](UpdaterTest& t) { t.offer("0.1.5", kGoodSignature); }, nullptr},
      {"older version", [](UpdaterTest& t) { t.offer("0.1.4", kGoodSignature); }, nullptr},
      {"pre-release of the running version",
       [](UpdaterTest& t) { t.offer("0.1.5-rc.1", kGoodSignature); }, nullptr},
      {"no key configured", [](UpdaterTest& t) { t.settings_.public_key = ""; },
       "cannot verify updates: no update public key is configured"},
      {"malformed key", [](UpdaterTest& t) { t.settings_.public_key = "bm90IGEga2V5"; },
       "cannot verify updates: the configured update public key is malformed"},
      {"signed with another key",
       [](UpdaterTest& t) { t.offer("0.2.0", "package.bin.other.minisig"); },
       "signature verification failed: the update was signed with another key"},
      // The manifest is not signed: only the trusted comment says what the package is.
      {"an older signed release replayed under a newer version",
       [](UpdaterTest& t) { t.offer("0.2.0", "nolu-0.1.0.minisig"); },
       "signature verification failed: the package is signed as version 0.1.0, not 0.2.0"},
      {"the older release under its own name",
       [](UpdaterTest& t) {
         // The url is changed along with the signature so that the file name agrees with the
         // signed one. Only the version is then left to disagree, which shows that it is checked
         // in its own right.
         t.offer("0.2.0", "nolu-0.1.0.minisig", "https://updates.example/nolu-0.1.0");
       },
       "signature verification failed: the package is signed as version 0.1.0, not 0.2.0"},
      {"the right version under another file name",
       [](UpdaterTest& t) {
         // Here the version agrees and the file name does not: nolu-0.2.0 is signed, while the url
         // ends in nolu-0.2.0-debug.
         t.offer("0.2.0", kGoodSignature, "https://updates.example/nolu-0.2.0-debug");
       },
       "signature verification failed: the package is signed as file nolu-0.2.0, not "
       "nolu-0.2.0-debug"},
      {"a trusted comment rewritten to the newer version",
       [](UpdaterTest& t) {
         // Both fields of the signed comment are rewritten to 0.2.0, so they agree with the
         // manifest and the url. A second signature in the minisign format covers the comment, and
         // that one no longer matches, so the edit is found before the package is downloaded.
         std::string forged = read_file(kSigned + "nolu-0.1.0.minisig");
         for (auto [from, to] : {std::pair{"file:nolu-0.1.0", "file:nolu-0.2.0"},
                                 std::pair{"version:0.1.0", "version:0.2.0"}})
           forged.replace(forged.find(from), std::string_view(from).size(), to);
         t.offer("0.2.0", forged, kPackageUrl, true);
       },
       "signature verification failed: the trusted comment does not match its signature"},
      {"a signature that names no release",
       [](UpdaterTest& t) { t.offer("0.2.0", "package.bin.minisig"); },
       "signature verification failed: the signed comment names no file and version"},
      {"no manifest", [](UpdaterTest& t) { t.server_.serve(kEndpoint, 404, "gone"); },
       "could not fetch a valid release manifest from updates.example (status 404)"},
      {"manifest not JSON", [](UpdaterTest& t) { t.server_.serve(kEndpoint, 200, "<html>"); },
       "the update manifest is not valid JSON"},
      {"network down",
       [](UpdaterTest& t) {
         // The manifest set up beforehand is still being served, but the error takes precedence
         // over it.
         t.server_.fail(kEndpoint,
                        "network error reaching updates.example: Couldn't connect to server");
       },
       "network error reaching updates.example: Couldn't connect to server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterTest& t = *this;
    // Some cases change settings_ and others change the server. Both are put back after each
    // round, so no case depends on the one before it.
    const Settings saved = settings_;
    c.arrange(t);
    auto plugin = make();
    auto answer = call(*plugin, "check");
    if (!c.error) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, Json());
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), c.error);
    }
    settings_ = saved;
    server_.clear();
    // The package is not served again after clear, which does no harm here because these cases
    // call check and go no further.
    offer("0.2.0", kGoodSignature);
  }
  EXPECT_EQ(read_file(installed()), "the running version");
}

TEST_F(UpdaterTest, APackageThatDoesNotVerifyInstallsNothing) {
  std::string tampered = package();
  // Flipping one bit keeps the length the same, so this case can be caught only by looking at the
  // content.
  tampered[0] ^= 0x20;
  struct Case {
    const char* name;
    long status;
    std::string body;
    const char* error;
  };
  // The manifest and its signature stay valid in each case, so check succeeds and the fault shows
  // up only once the package itself has been fetched.
  const Case cases[] = {
      {"tampered", 200, tampered,
       "the update was refused: signature verification failed: the signature does not match the "
       "package"},
      {"truncated", 200, package().substr(0, 10),
       "the update was refused: signature verification failed: the signature does not match the "
       "package"},
      {"bytes appended", 200, package() + "#!/bin/sh\n",
       "the update was refused: signature verification failed: the signature does not match the "
       "package"},
      {"missing", 404, "", "could not download the update from updates.example (status 404)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.serve(kPackageUrl, c.status, c.body);
    auto plugin = make();
    const Json rid = (*call(*plugin, "check"))["rid"];
    auto answer = call(*plugin, "download_and_install", {{"rid", rid}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
    // The package url carries a token in its query, and messages can end up in front of a user or
    // in a log, so it must not appear in them.
    EXPECT_EQ(answer.error().find("s3cr3t"), std::string::npos);
    EXPECT_EQ(read_file(installed()), "the running version");
    // A refused package must leave neither a changed executable nor a partial file beside it.
    EXPECT_EQ(install_dir_names(), std::vector<std::string>{"nolu"});
  }
}

TEST_F(UpdaterTest, UnknownIdsAndOperationsAreRefused) {
  auto plugin = make();
  // No check has run in this test, so no id has been handed out yet. The second call uses the same
  // id with an unknown operation and is told about the operation, not the id.
  auto unknown = call(*plugin, "install", {{"rid", 7}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "no update with id 7");
  auto op = call(*plugin, "rollback", {{"rid", 7}});
  ASSERT_FALSE(op.ok());
  EXPECT_EQ(op.error(), "unknown command plugin:updater|rollback");
}

TEST(UpdaterInstall, ACrashBeforeTheRenameLeavesTheOldExecutable) {
  TempDir tmp;
  const fs::path exe = tmp.path / "nolu";
  write_file(exe, "old");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    shell::files::AtomicWriteHooks crash;
    // The child ends at the point where the new bytes are written but the executable has not been
    // replaced. Exit status 42 shows that this point was reached, so the old content read at the
    // end is not simply the result of a write that failed early.
    crash.before_rename = [](const fs::path&) { _exit(42); };
    (void)install_executable(exe, "new", crash);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42);
  EXPECT_EQ(read_file(exe), "old");
}

}  // namespace
}  // namespace nolu::updater
