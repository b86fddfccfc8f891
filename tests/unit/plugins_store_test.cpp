// The settings store: its file on disk and the plugin the pages call.
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "plugins_support.h"
#include "shell/plugins/store.h"

namespace nolu {
namespace {

namespace fs = std::filesystem;
using plugin_test::Harness;
using plugin_test::read_file;
using plugin_test::TempDir;
using plugin_test::write_file;

// A fixed time makes the names of moved-aside files predictable: they carry it as
// 20250101T120000Z.
const auto kNow = std::chrono::system_clock::time_point(
    std::chrono::seconds(1735732800));  // 2025-01-01 12:00 UTC

// Lists the direct entries of dir; subdirectories are named but not entered. directory_iterator
// promises no order, so the names are sorted, and a test can compare whole vectors and notice an
// extra file as well as a missing one.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StoreFile, WriteIsTwoSpaceJsonAndReadsBack) {
  TempDir tmp;
  const fs::path file = tmp.path / "data" / "settings.json";
  const Json data = {{"nolu:volume", "0.5"}, {"nested", {{"a", Json::array({1, nullptr})}}}};
  ASSERT_TRUE(shell::write_store_file(file, data).ok());
  EXPECT_EQ(read_file(file), data.dump(2) + "\n");
  // Masking with perms::all and comparing for equality asserts mode 0600 exactly: a group or other
  // bit that is set fails the test just as a missing owner bit does.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  auto read = shell::read_store_file(file, kNow);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->data, data);
  EXPECT_FALSE(read->moved_to.has_value());
  EXPECT_EQ(names_in(tmp.path / "data"), std::vector<std::string>{"settings.json"});
}

// A crash after the new text is complete but before it replaces the file:
// the child process ends right there, with no clean-up of any kind.
TEST(StoreFile, CrashBetweenWriteAndRenameLeavesTheOldFileWhole) {
  TempDir tmp;
  const fs::path file = tmp.path / "settings.json";
  const Json old_data = {{"nolu:accentColorId", "\"sencha-bright\""}};
  ASSERT_TRUE(shell::write_store_file(file, old_data).ok());

  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    shell::files::AtomicWriteHooks crash;
    crash.before_rename = [](const fs::path&) { _exit(42); };
    (void)shell::write_store_file(file, Json{{"nolu:accentColorId", "\"other\""}}, crash);
    _exit(0);  // the hook did not run
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal fails here
  // first. The 42 then proves that the hook was reached; 0 would mean that the write ran to its
  // end.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 42);

  // The complete new text is left beside the file, which is untouched.
  const auto names = names_in(tmp.path);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "settings.json");
  EXPECT_EQ(names[1].rfind("settings.json.tmp-", 0), 0u) << names[1];
  EXPECT_EQ(read_file(file), shell::store_file_text(old_data));

  // The next start reads the old settings and clears the leftover.
  shell::remove_stale_temp_files(file);
  auto read = shell::read_store_file(file, kNow);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->data, old_data);
  EXPECT_EQ(names_in(tmp.path), std::vector<std::string>{"settings.json"});
}

TEST(StoreFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir tmp;
  const fs::path file = tmp.path / "settings.json";
  ASSERT_TRUE(shell::write_store_file(file, Json{{"k", 1}}).ok());
  // A directory in the way of the temporary file's rename target.
  const fs::path blocked = tmp.path / "blocked.json";
  // A regular file cannot be renamed over a directory, so the replacing step has to fail. The
  // listing below shows that the failed write took its temporary away, and settings.json beside it
  // still reads as before.
  fs::create_directories(blocked / "inside");
  EXPECT_FALSE(shell::write_store_file(blocked, Json{{"k", 2}}).ok());
  EXPECT_EQ(names_in(tmp.path), (std::vector<std::string>{"blocked.json", "settings.json"}));
  EXPECT_EQ(shell::read_store_file(file, kNow)->data, (Json{{"k", 1}}));
}

// An absent file counts as success with an empty object. moved_to stays unset, which sets this
// case apart from a file with bad content, and reading creates nothing on disk.
TEST(StoreFile, AMissingFileIsAnEmptyStore) {
  TempDir tmp;
  auto read = shell::read_store_file(tmp.path / "settings.json", kNow);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->data, Json::object());
  EXPECT_FALSE(read->moved_to.has_value());
  EXPECT_TRUE(names_in(tmp.path).empty());
}

TEST(StoreFile, AnUnusableFileIsMovedAsideWithItsBytesAndNeverOverwritten) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // Two kinds of bad content are covered: text the parser rejects, and valid JSON whose top level
  // is not an object. A zero-byte file is of the first kind, so unlike an absent file it is
  // reported and moved.
  const Case cases[] = {
      {"truncated", "{\"nolu:volume\": \"0.", "not valid JSON"},
      {"empty", "", "not valid JSON"},
      {"an array", "[1, 2]", "does not hold a JSON object"},
      {"a string", "\"settings\"", "does not hold a JSON object"},
      {"bad UTF-8", "{\"k\": \"\xff\xfe\"}", "not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path file = tmp.path / "settings.json";
    write_file(file, c.bytes);
    auto read = shell::read_store_file(file, kNow);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->data, Json::object());
    ASSERT_TRUE(read->moved_to.has_value());
    EXPECT_EQ(*read->moved_to, "settings.json.corrupt-20250101T120000Z");
    EXPECT_NE(read->reason.find(c.reason), std::string::npos) << read->reason;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read_file(tmp.path / *read->moved_to), c.bytes);
  }
}

TEST(StoreFile, ASecondBadFileInTheSameSecondGetsItsOwnName) {
  TempDir tmp;
  const fs::path file = tmp.path / "settings.json";
  write_file(file, "first");
  ASSERT_EQ(*shell::read_store_file(file, kNow)->moved_to,
            "settings.json.corrupt-20250101T120000Z");
  // The clock value is the same as in the first read, so both files would take the same name. The
  // second gets -2 appended, and the contents read below show that the first copy was not
  // replaced.
  write_file(file, "second");
  ASSERT_EQ(*shell::read_store_file(file, kNow)->moved_to,
            "settings.json.corrupt-20250101T120000Z-2");
  EXPECT_EQ(read_file(tmp.path / "settings.json.corrupt-20250101T120000Z"), "first");
  EXPECT_EQ(read_file(tmp.path / "settings.json.corrupt-20250101T120000Z-2"), "second");
}

TEST(StoreName, OnlyBareJsonFileNames) {
  // The accepted names have letters, digits, a hyphen or an underscore before .json. The refused
  // ones show that both a stem and the extension are required and that separators, a leading dot
  // and spaces are not allowed, which keeps a store name from leading out of its directory.
  const std::pair<const char*, bool> cases[] = {
      {"settings.json", true},
      {"my-store_2.json", true},
      {".json", false},
      {"settings", false},
      {"../settings.json", false},
      {"a/settings.json", false},
      {".hidden.json", false},
      {"", false},
      {"sett ings.json", false},
      {"/etc/settings.json", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(shell::valid_store_name(name), ok) << name;
}

// Drives a store plugin through the harness, as the window "main" unless another label is given.
// plugin_ is declared after h_ and so is destroyed first, while the shell it was called with still
// exists.
class StorePluginTest : public ::testing::Test {
 protected:
  Result<Json> call(std::string_view op, Json args = Json::object(),
                    const std::string& label = "main") {
    return h_.call(*plugin_, label, op, std::move(args));
  }
  // Returns the id of the loaded store. A failure is recorded and gives 0 instead of ending the
  // test, because the ASSERT_ macros cannot be used in a function that returns a value.
  std::uint64_t load(const std::string& label = "main") {
    auto rid = call("load", {{"path", "settings.json"}}, label);
    EXPECT_TRUE(rid.ok()) << (rid.ok() ? "" : rid.error());
    return rid.ok() ? rid->get<std::uint64_t>() : 0;
  }
  fs::path file() const { return h_.data_dir() / "settings.json"; }

  Harness h_;
  std::unique_ptr<shell::Plugin> plugin_ = shell::make_store_plugin();
};

TEST_F(StorePluginTest, WindowsShareOneStoreAndSaveWritesTheFile) {
  const auto rid = load("main");
  EXPECT_EQ(load("tray-panel"), rid);
  // get_store looks up without loading: an open store gives its id, any other name null.
  EXPECT_EQ(*call("get_store", {{"path", "settings.json"}}), Json(rid));
  EXPECT_EQ(*call("get_store", {{"path", "other.json"}}), Json());

  ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "nolu:volume"}, {"value", "0.25"}}).ok());
  ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "downloadedVideos"}, {"value", {{"a", 1}}}}).ok());
  ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "kept-null"}, {"value", nullptr}}).ok());
  // The other window sees the values at once.
  EXPECT_EQ(*call("get", {{"rid", rid}, {"key", "nolu:volume"}}, "tray-panel"), Json("0.25"));
  // get answers null for an absent key, so has is what tells such a key from one whose stored
  // value is null.
  EXPECT_EQ(*call("has", {{"rid", rid}, {"key", "kept-null"}}), Json(true));
  EXPECT_EQ(*call("get", {{"rid", rid}, {"key", "absent"}}), Json());
  EXPECT_EQ(*call("has", {{"rid", rid}, {"key", "absent"}}), Json(false));
  EXPECT_EQ(*call("length", {{"rid", rid}}), Json(3));
  EXPECT_EQ(*call("keys", {{"rid", rid}}), (Json{"downloadedVideos", "kept-null", "nolu:volume"}));
  // Json::array is spelled out because a braced list of pairs that each begin with a string would
  // be built as an object.
  EXPECT_EQ(
      *call("entries", {{"rid", rid}}),
      Json::array({Json::array({"downloadedVideos", {{"a", 1}}}),
                   Json::array({"kept-null", nullptr}), Json::array({"nolu:volume", "0.25"})}));
  EXPECT_EQ(*call("delete", {{"rid", rid}, {"key", "kept-null"}}), Json(true));
  EXPECT_EQ(*call("delete", {{"rid", rid}, {"key", "kept-null"}}), Json(false));

  EXPECT_FALSE(fs::exists(file())) << "nothing is written before save";
  // The save comes from the other window yet writes what main set, since both hold the same id.
  // Three keys were set and one was deleted, so two reach the file.
  ASSERT_TRUE(call("save", {{"rid", rid}}, "tray-panel").ok());
  EXPECT_EQ(Json::parse(read_file(file())),
            (Json{{"downloadedVideos", {{"a", 1}}}, {"nolu:volume", "0.25"}}));

  // reload reads the file again; clear empties memory, not the file.
  ASSERT_TRUE(call("clear", {{"rid", rid}}).ok());
  EXPECT_EQ(*call("length", {{"rid", rid}}), Json(0));
  // The file still holds the two saved entries, so reload brings them back, and values lists them
  // in key order: downloadedVideos, then nolu:volume.
  ASSERT_TRUE(call("reload", {{"rid", rid}}).ok());
  EXPECT_EQ(*call("values", {{"rid", rid}}), (Json{{{"a", 1}}, "0.25"}));
}

TEST_F(StorePluginTest, ReadsWhatAnEarlierRunSaved) {
  fs::create_directories(h_.data_dir());
  // The flags value is a string whose text happens to be JSON. It must come back as that string
  // and not as a parsed object, while n comes back as a number.
  write_file(file(), R"({"nolu:debugFlags": "{\"wallpaperDebug\":true}", "n": 3})");
  const auto rid = load();
  EXPECT_EQ(*call("get", {{"rid", rid}, {"key", "n"}}), Json(3));
  EXPECT_EQ(*call("get", {{"rid", rid}, {"key", "nolu:debugFlags"}}),
            Json("{\"wallpaperDebug\":true}"));
}

TEST_F(StorePluginTest, AMalformedFileIsKeptAsideAndEveryLoadingWindowIsTold) {
  fs::create_directories(h_.data_dir());
  write_file(file(), "{\"nolu:volume\": ");
  h_.listen("main", shell::kStoreRecoveredEvent);
  h_.listen("tray-panel", shell::kStoreRecoveredEvent);

  const auto rid = load("main");
  EXPECT_EQ(*call("length", {{"rid", rid}}), Json(0));
  const auto told = h_.delivered("main", shell::kStoreRecoveredEvent);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["path"], "settings.json");
  // The test gives the plugin no time, so the pattern checks just the shape of the name: eight
  // digits, T, six digits and Z, with no numbered suffix because no earlier copy was there.
  const std::string moved = told[0]["movedTo"];
  EXPECT_TRUE(std::regex_match(moved, std::regex(R"(settings\.json\.corrupt-\d{8}T\d{6}Z)")))
      << moved;
  EXPECT_EQ(told[0]["reason"], "the file it is not valid JSON");
  EXPECT_EQ(read_file(h_.data_dir() / moved), "{\"nolu:volume\": ");
  EXPECT_TRUE(h_.delivered("tray-panel", shell::kStoreRecoveredEvent).empty());

  // A later loader hears it too; saving writes a new file and leaves the old one.
  load("tray-panel");
  // The bad file was already moved by the first load, so the plugin has to remember the recovery
  // in order to report it to a window that loads later.
  EXPECT_EQ(h_.delivered("tray-panel", shell::kStoreRecoveredEvent).size(), 1u);
  ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "k"}, {"value", "v"}}).ok());
  ASSERT_TRUE(call("save", {{"rid", rid}}).ok());
  EXPECT_EQ(Json::parse(read_file(file())), (Json{{"k", "v"}}));
  EXPECT_EQ(read_file(h_.data_dir() / moved), "{\"nolu:volume\": ");
}

TEST_F(StorePluginTest, LoadClearsLeftoverTemporaryFiles) {
  fs::create_directories(h_.data_dir());
  write_file(file(), R"({"k": 1})");
  write_file(h_.data_dir() / "settings.json.tmp-abc123", R"({"k": 2})");
  // This leftover belongs to another store in the same directory. Clean-up goes by the full name
  // of the store's file, so it must stay, while the one for settings.json goes and its k of 2 is
  // not taken up.
  write_file(h_.data_dir() / "other.json.tmp-abc123", "kept");
  const auto rid = load();
  EXPECT_EQ(*call("get", {{"rid", rid}, {"key", "k"}}), Json(1));
  EXPECT_EQ(names_in(h_.data_dir()),
            (std::vector<std::string>{"other.json.tmp-abc123", "settings.json"}));
}

TEST_F(StorePluginTest, RefusesBadCalls) {
  const auto rid = load();
  struct Case {
    const char* op;
    Json args;
    const char* error;
  };
  // A set without a value is an error although an explicit null is accepted, so a lost argument
  // cannot pass for a stored null. A key of the wrong type gets a different message from a missing
  // one.
  const Case cases[] = {
      {"load", {{"path", "../settings.json"}}, "invalid store path '../settings.json'"},
      {"load", Json::object(), "command plugin:store|load missing required key path"},
      {"get", {{"rid", 99}, {"key", "k"}}, "no store with id 99"},
      {"get", {{"rid", rid}}, "command plugin:store|get missing required key key"},
      {"set", {{"rid", rid}, {"key", "k"}}, "command plugin:store|set missing required key value"},
      {"set",
       {{"rid", rid}, {"key", 5}, {"value", 1}},
       "invalid args `key` for command `plugin:store|set`"},
      {"frobnicate", {{"rid", rid}}, "unknown command plugin:store|frobnicate"},
  };
  for (const Case& c : cases) {
    auto answer = call(c.op, c.args);
    ASSERT_FALSE(answer.ok()) << c.op << " " << c.args;
    EXPECT_EQ(answer.error().rfind(c.error, 0), 0u) << answer.error();
  }
}

TEST_F(StorePluginTest, SavesInQuickSuccessionAllAnswerAndTheLastValueWins) {
  const auto rid = load();
  std::vector<std::future<Result<Json>>> answers;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "n"}, {"value", i}}).ok());
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    answers.push_back(promise->get_future());
    // The plugin is called directly because the harness would wait for each answer before the next
    // set. This way several saves can be pending while newer values arrive.
    plugin_->call("save", shell::CallContext{h_.shell(), "main", {{"rid", rid}}},
                  [promise](Result<Json> r) { promise->set_value(std::move(r)); });
  }
  // Each answer is awaited before the file is read, so no save is still pending at that point. i
  // ends at 19, so 19 is the value the file must hold.
  for (auto& answer : answers) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(answer.get().ok());
  }
  EXPECT_EQ(Json::parse(read_file(file())), (Json{{"n", 19}}));
}

}  // namespace
}  // namespace nolu
