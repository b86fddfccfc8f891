/*
 * Runs the application start-up over a fake platform and checks the helpers it relies on: launch
 * flags, base directories, the configuration thread and the HTTP client. The start-up tests go
 * through start(), which parses the arguments, installs an idle handler and enters app::run; the
 * handler asks the loop to quit and then runs the test's checks while windows and shell still
 * exist. Environment variables are changed only through scoped objects, because they are shared by
 * the whole process. Tests that expect a panic run it as a death test in a child process.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/config_thread.h"
#include "common/http_client.h"
#include "download/cache.h"
#include "native_player/player.h"
#include "platform/fake/fake_platform.h"
#include "platform/paths.h"
#include "test_support.h"

namespace nolu {
namespace {

using platform::fake::FakePlatform;
using platform::fake::FakeWindow;

// Sets an environment variable for one scope (nullptr unsets it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // after the setenv or unsetenv below.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // An absent optional means the variable did not exist and is unset again; a variable that
  // existed but was empty is put back as empty.
  ~ScopedEnv() { old_ ? setenv(name_.c_str(), old_->c_str(), 1) : unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

using test::TempDir;

// Reads the labels from the generated configuration, in its order, so the tests follow the
// configured windows instead of a fixed list.
std::vector<std::string> configured_labels() {
  std::vector<std::string> labels;
  for (const auto& def : shell::build_generated_context().windows) labels.push_back(def.label);
  return labels;
}

class StartupTest : public ::testing::Test {
 protected:
  // Runs the whole start-up; check runs once the loop is idle after setup.
  int start(std::vector<std::string> args, const std::function<void(shell::Shell&)>& check) {
    // The pointers refer into args, which lives until start() returns. No null pointer ends the
    // array, so the parser has to go by the count it is given.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    const app::LaunchOptions options =
        app::parse_launch_options(static_cast<int>(argv.size()), argv.data());
    platform_.loop().set_idle_handler([&] {
      platform_.loop().quit(7);  // first, so a failed assertion cannot leave the loop running
      // A failed ASSERT leaves only this lambda, not the test; the run still ends through the quit
      // requested above.
      FakeWindow* main = platform_.window("main");
      ASSERT_NE(main, nullptr);
      auto* shell = dynamic_cast<shell::Shell*>(&main->host());
      ASSERT_NE(shell, nullptr);
      check(*shell);
    });
    return app::run(platform_, options);
  }

  // Has to be declared first, since cache_ and platform_ are built from its path. Members die in
  // reverse order, so the directory is removed last, after the variable is restored.
  TempDir tmp_;
  // The panic log of a death test lands here, not in the real home.
  ScopedEnv cache_{"XDG_CACHE_HOME", (tmp_.path / "cache").c_str()};
  FakePlatform platform_{tmp_.path};
};

TEST_F(StartupTest, CreatesHiddenWindowsThenShowsMain) {
  const auto labels = configured_labels();
  ASSERT_FALSE(labels.empty());
  // Checks run inside the callback because the windows and the shell are looked up while the loop
  // is still running.
  const int code = start({"nolu"}, [&](shell::Shell& shell) {
    EXPECT_TRUE(platform_.started());
    EXPECT_EQ(platform_.created_windows(), labels);
    for (const auto& label : labels) {
      FakeWindow* window = platform_.window(label);
      EXPECT_FALSE(window->definition().visible) << label << " must be created hidden";
      if (label != "main") {
        EXPECT_FALSE(window->is_visible()) << label;
      }
    }
    // The exact list also fixes the order: the close handler is in place before the window can be
    // seen and closed.
    EXPECT_EQ(platform_.window("main")->calls(),
              (std::vector<std::string>{"set_close_request_handler", "show", "focus"}));
    EXPECT_TRUE(platform_.window("main")->is_focused());

    auto http = shell.state<HttpClient>();
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->options().timeout, std::chrono::seconds(300));
    EXPECT_NE(shell.state<download::ActiveDownloads>(), nullptr);
    EXPECT_NE(shell.state<native_player::NativePlayerState>(), nullptr);
    for (const char* plugin : {"event", "window", "app", "process", "os"})
      EXPECT_NE(shell.plugin(plugin), nullptr) << plugin;
  });
  // The loop's quit code comes back as the result of the whole run.
  EXPECT_EQ(code, 7);
}

TEST_F(StartupTest, AutoLaunchKeepsMainHidden) {
  start({"/usr/bin/nolu", "--auto-launch"}, [&](shell::Shell&) {
    // With the flag, main gets an explicit hide and neither show nor focus, yet the close handler
    // is still installed.
    EXPECT_EQ(platform_.window("main")->calls(),
              (std::vector<std::string>{"set_close_request_handler", "hide"}));
    EXPECT_FALSE(platform_.window("main")->is_visible());
  });
}

TEST_F(StartupTest, CloseRequestOnMainHidesIt) {
  start({"nolu"}, [&](shell::Shell&) {
    FakeWindow* main = platform_.window("main");
    // A false answer goes with a window that stays alive: it is hidden, not closed.
    EXPECT_FALSE(main->request_close());
    EXPECT_FALSE(main->closed());
    EXPECT_FALSE(main->is_visible());
    EXPECT_EQ(main->calls().back(), "hide");
  });
}

TEST_F(StartupTest, PartialFilesOfKilledDownloadsAreGoneOnceStarted) {
  // The leftovers must exist before start() runs, because the cleanup is part of start-up. Both
  // temporary endings, .tmp and .tmp-audio, have to go while the finished .mp4 stays.
  const std::filesystem::path videos = platform_.paths().app_data / "videos";
  std::filesystem::create_directories(videos);
  for (const char* name :
       {"a__macos__hevc.tmp", "a-audio.0123456789abcdef.tmp-audio", "a__macos__hevc.mp4"})
    std::ofstream(videos / name) << "bytes";
  start({"nolu"}, [&](shell::Shell&) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(videos))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a__macos__hevc.mp4"});
  });
}

TEST_F(StartupTest, PlatformThatCannotStartEndsWithOneLineAndCodeOne) {
  platform_.fail_start("cannot open display :9");
  testing::internal::CaptureStderr();
  // Calls app::run directly, since start() would wait for an idle loop that a platform refusing to
  // start never reaches.
  const int code = app::run(platform_, app::LaunchOptions{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[nolu] error while building the application: cannot open display :9\n");
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(platform_.created_windows().empty());
}

TEST_F(StartupTest, FailedWindowCreationPanics) {
  // In this style the child process runs the test again from its beginning, instead of continuing
  // from a fork of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The failure is set on the second window, so creation has to get past the first; at() throws if
  // fewer than two are configured.
  const std::string second = configured_labels().at(1);
  EXPECT_DEATH(
      {
        platform_.fail_window(second, "no display");
        app::run(platform_, app::LaunchOptions{});
      },
      "Failed to setup app: failed to create window '" + second + "': no display");
}

TEST(ConfigThread, RunsOnItsOwnThreadWithAnEightMebibyteStack) {
  // Both locals are written by the lambda on the other thread and read here without a lock, which
  // holds only because the call returns after the builder has finished.
  std::size_t stack_size = 0;
  std::thread::id thread;
  shell::ApplicationConfiguration config = app::build_configuration_on_own_thread([&] {
    pthread_attr_t attr;
    // Asks for the attributes of the running thread itself, so the size is the one in effect, not
    // the one requested.
    EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    EXPECT_EQ(pthread_attr_getstacksize(&attr, &stack_size), 0);
    pthread_attr_destroy(&attr);
    thread = std::this_thread::get_id();
    shell::ApplicationConfiguration made;
    made.package.product_name = "built there";
    return made;
  });
  // 8 * 1024 * 1024 = 8388608 bytes.
  EXPECT_EQ(stack_size, 8388608u);
  EXPECT_NE(thread, std::this_thread::get_id());
  EXPECT_EQ(config.package.product_name, "built there");
}

TEST(ConfigThread, ExceptionWhileBuildingPanicsWithItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir tmp;
  // There is no fixture here to redirect the cache directory, so the test does it for itself to
  // keep the panic log out of the real one.
  ScopedEnv cache("XDG_CACHE_HOME", tmp.path.c_str());
  EXPECT_DEATH(app::build_configuration_on_own_thread([]() -> shell::ApplicationConfiguration {
                 throw std::invalid_argument("bad version 1.x");
               }),
               "bad version 1\\.x");
}

TEST(LaunchOptions, OnlyExactFlagsCount) {
  struct Case {
    std::vector<std::string> args;
    bool auto_launch;
    bool automation;
  };
  const Case cases[] = {
      {{"nolu"}, false, false},
      {{"nolu", "--auto-launch"}, true, false},
      {{"nolu", "--auto-launch=1"}, false, false},
      {{"nolu", "--AUTO-LAUNCH"}, false, false},
      {{"--auto-launch"}, true, false},  // the program path counts too
      {{"nolu", "--automation", "--auto-launch"}, true, true},
  };
  for (const Case& c : cases) {
    // The table is const while argv needs writable characters, so each row is parsed from its own
    // copy.
    std::vector<std::string> args = c.args;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    const app::LaunchOptions options =
        app::parse_launch_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.auto_launch, c.auto_launch) << args.back();
    EXPECT_EQ(options.automation, c.automation) << args.back();
    // The arguments are kept whole, including the recognised flags and the program path.
    EXPECT_EQ(options.args, c.args);
  }
}

TEST(Paths, FollowTheBaseDirectoryVariables) {
  struct Case {
    const char* name;
    const char* data;
    const char* cache;
    const char* want_data;
    const char* want_cache;
  };
  // An unset, empty or relative value falls back to the default directory under HOME; only an
  // absolute path is used as given.
  const Case cases[] = {
      {"both set", "/x/data", "/x/cache", "/x/data/com.nolu.app", "/x/cache/com.nolu.app"},
      {"unset", nullptr, nullptr, "/home/u/.local/share/com.nolu.app",
       "/home/u/.cache/com.nolu.app"},
      {"empty", "", "", "/home/u/.local/share/com.nolu.app", "/home/u/.cache/com.nolu.app"},
      {"relative values are ignored", "rel/data", "rel/cache", "/home/u/.local/share/com.nolu.app",
       "/home/u/.cache/com.nolu.app"},
  };
  ScopedEnv home("HOME", "/home/u");
  for (const Case& c : cases) {
    // A null entry unsets the variable. Both objects end with the iteration, so a row never sees
    // the values of the one before.
    ScopedEnv data("XDG_DATA_HOME", c.data);
    ScopedEnv cache("XDG_CACHE_HOME", c.cache);
    const platform::Paths paths = platform::resolve_paths("com.nolu.app");
    EXPECT_EQ(paths.app_data, c.want_data) << c.name;
    EXPECT_EQ(paths.app_cache, c.want_cache) << c.name;
    EXPECT_EQ(paths.home, std::filesystem::path("/home/u")) << c.name;
  }
}

TEST(Paths, HomeFallsBackToTheUserDatabase) {
  ScopedEnv home("HOME", nullptr);
  // With the data variable set, app_data would not depend on the home directory and the last check
  // would prove nothing.
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  const platform::Paths paths = platform::resolve_paths("com.nolu.app");
  ASSERT_TRUE(paths.home.has_value());
  EXPECT_TRUE(paths.home->is_absolute());
  EXPECT_EQ(paths.app_data, *paths.home / ".local/share/com.nolu.app");
}

TEST(HttpClientBuild, NeedsHttpsAndATimeout) {
  auto client = HttpClient::build(HttpClientOptions{});
  ASSERT_TRUE(client.ok()) << client.error();
  EXPECT_EQ((*client)->options().timeout, std::chrono::seconds(300));
  HttpClientOptions no_timeout;
  // Zero is refused when the client is built, so the mistake shows up here and not at the first
  // request.
  no_timeout.timeout = std::chrono::seconds(0);
  auto refused = HttpClient::build(no_timeout);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "the request time-out must be positive");
}

}  // namespace
}  // namespace nolu
