/*
 * Runs the app's setup step, reopen handling, tray menu, tray panel and two commands against a
 * fake platform, and compares the calls recorded by the fake windows and the text on stderr with
 * exact expectations. Services are put into the platform first, then setup or a single handler
 * runs, and then the recorded calls are read. Window failures, a missing login-item service and a
 * missing tray service are tolerated, mostly with a log line, whereas a tray that fails to build
 * ends setup. Tests that need a clean slate per table row build their own world instead of using
 * the fixture's.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "app/setup.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "platform/fake/desktop_placement_fake.h"
#include "platform/fake/login_item_fake.h"
#include "platform/fake/power_source_fake.h"
#include "platform/fake/tray_fake.h"
#include "power/commands.h"
#include "power/power_monitor.h"
#include "shell/plugins/event.h"
#include "tray/tray.h"

namespace nolu {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::PowerSourceKind;
using platform::Screen;
using platform::TrayEventKind;
using platform::TrayIconEvent;
using platform::fake::FakeLoginItem;
using platform::fake::FakePowerSource;
using platform::fake::FakeTray;
using platform::fake::FakeWindow;
using tray::apply_tray_panel_vibrancy;
using tray::build_tray;
using tray::handle_tray_menu_event;
using tray::PanelPosition;
using tray::place_tray_panel;
using tray::position_tray_panel;
using tray::provide_tray_commands;
using Calls = std::vector<std::string>;

// Holds a world whose tray and power source are fakes that the test can still reach after handing
// them over. No login-item service is installed by default, so a test that compares the whole of
// stderr must either add one or expect the autostart line.
class AppSetupTest : public ::testing::Test {
 protected:
  explicit AppSetupTest(const std::vector<std::string>& labels = test::kAppLabels)
      : world_(labels) {
    // The raw pointer has to be taken before the move, which leaves the local unique_ptr null. The
    // platform's services own the fake from then on, so tray_ and power_ are valid as long as
    // nobody replaces those services.
    auto tray = std::make_unique<FakeTray>();
    tray_ = tray.get();
    world_.platform.services().tray = std::move(tray);
    auto power = std::make_unique<FakePowerSource>(PowerSourceKind::Battery);
    power_ = power.get();
    world_.platform.services().power = std::move(power);
  }
  // Runs after a failed ASSERT too, and while world_ still exists, so background work is stopped
  // before the shell and platform are destroyed. Tests that never ran setup also pass through
  // here.
  void TearDown() override { app::stop_background_work(world_.shell); }

  // Runs the setup step; returns its result and what it wrote to stderr.
  std::pair<Status, std::string> setup(bool auto_launch = false) {
    app::LaunchOptions options;
    options.auto_launch = auto_launch;
    testing::internal::CaptureStderr();
    Status status = app::setup_app(world_.shell, options);
    std::string err = testing::internal::GetCapturedStderr();
    // The call lists are copied right after setup, so whatever a test does to the windows later
    // does not mix into calls_. Labels come from the shell, since window() throws for one that was
    // not created.
    for (const auto& label : world_.shell.window_labels())
      calls_[label] = world_.window(label).calls();
    return {status, err};
  }

  FakeWindow& window(const std::string& label) { return world_.window(label); }

  test::AppWorld world_;
  FakeTray* tray_ = nullptr;
  FakePowerSource* power_ = nullptr;
  std::map<std::string, Calls> calls_;
};

TEST_F(AppSetupTest, PutsEveryWindowInItsStartingStateInOrder) {
  world_.platform.services().login_item = std::make_unique<FakeLoginItem>();
  std::optional<bool> main_visible_at_tray;
  // Starts at -1 so that a build hook that never ran can't be mistaken for zero reads.
  int power_reads_at_tray = -1;
  // The hook runs in the middle of setup, while the tray is being built. It is the way to see the
  // order across objects, because each window's call list only orders the calls on that window.
  tray_->on_build([&] {
    main_visible_at_tray = window("main").is_visible();
    power_reads_at_tray = power_->reads();
  });

  auto [status, err] = setup();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(err, "[nolu] overlay canJoinAllSpaces: 0x0 -> 0x51\n");

  EXPECT_EQ(calls_["wallpaper"], (Calls{"set_position 0,0", "set_size 1920x1080", "hide"}));
  EXPECT_EQ(calls_["overlay"], (Calls{"set_position 0,0", "set_size 1920x1080", "hide",
                                      "set_collection_behavior 0x51"}));
  EXPECT_EQ(calls_["tray-panel"],
            (Calls{"set_backdrop material 13 blending 0 state 1 radius 18", "hide"}));
  EXPECT_EQ(calls_["main"], (Calls{"set_close_request_handler", "show", "focus"}));
  // Setup must leave this window alone: an empty list means that not even a hide was recorded.
  EXPECT_EQ(calls_["bypass-hint"], Calls{});
  EXPECT_NE(world_.shell.plugin("autostart"), nullptr);

  // The tray comes after main is shown; the power monitor after the tray.
  EXPECT_EQ(main_visible_at_tray, true);
  EXPECT_EQ(power_reads_at_tray, 0);
  ASSERT_TRUE(tray_->built());
  EXPECT_NE(world_.shell.state<power::PowerMonitor>(), nullptr);
}

TEST_F(AppSetupTest, TrayIconHasItsMenu) {
  ASSERT_TRUE(setup().first.ok());
  const auto& spec = *tray_->spec();
  EXPECT_EQ(spec.id, "main");
  EXPECT_EQ(spec.tooltip, "Nolu");
  EXPECT_TRUE(spec.template_image);
  EXPECT_FALSE(spec.menu_on_left_click);
  ASSERT_EQ(spec.menu.size(), 4u);
  EXPECT_EQ(spec.menu[0].id, "show");
  EXPECT_EQ(spec.menu[0].text, "Show Nolu");
  EXPECT_EQ(spec.menu[1].id, "reload_main");
  EXPECT_EQ(spec.menu[1].text, "Reload Main Window");
  EXPECT_TRUE(spec.menu[2].separator);
  EXPECT_EQ(spec.menu[3].id, "quit");
  EXPECT_EQ(spec.menu[3].text, "Quit");
  // A PNG of 44 x 44 pixels, 8-bit RGBA.
  ASSERT_GT(spec.png.size(), 26u);
  // The size check above keeps begin() + 26 inside the vector. The range ends after the two bytes
  // that follow the height: 8 + 4 + 4 + 4 + 4 + 2 = 26.
  const std::vector<std::uint8_t> header(spec.png.begin(), spec.png.begin() + 26);
  EXPECT_EQ(header, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,
                                               0,    0,   13,  'I', 'H',  'D',  'R',  0,    0,
                                               0,    44,  0,   0,   0,    44,   8,    6}));
}

// Relies on the fixture's default of no login-item service. Comparing the full text also fixes the
// order: the autostart message comes before the overlay line.
TEST_F(AppSetupTest, WithoutALoginItemServiceItLogsAndGoesOn) {
  auto [status, err] = setup();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(err,
            "[nolu] autostart plugin init failed: no login-item service on this system\n"
            "[nolu] overlay canJoinAllSpaces: 0x0 -> 0x51\n");
  EXPECT_EQ(world_.shell.plugin("autostart"), nullptr);
  EXPECT_TRUE(tray_->built());
}

// With auto_launch set, main gets a hide in place of show and focus. The close handler is still
// installed first, so a main window opened later from the tray behaves as usual.
TEST_F(AppSetupTest, AutoLaunchKeepsMainHiddenButBuildsTheRest) {
  auto [status, err] = setup(true);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(calls_["main"], (Calls{"set_close_request_handler", "hide"}));
  EXPECT_FALSE(window("main").is_visible());
  EXPECT_TRUE(tray_->built());
  EXPECT_NE(world_.shell.state<power::PowerMonitor>(), nullptr);
}

// Each row makes one operation on one window fail and expects the same call list as in a run
// without failures. A step that returned early on error would shorten the list and be caught here.
TEST_F(AppSetupTest, FailedWindowStepsAreLoggedAndSetupGoesOn) {
  struct Case {
    const char* label;
    const char* op;
    bool auto_launch;
    std::string line;
    // The failing operation itself is in the list, because the fake records a call even when it
    // answers with an error.
    Calls calls;  // of that window
  };
  const Case cases[] = {
      {"wallpaper",
       "hide",
       false,
       "[nolu] wallpaper hide failed: boom",
       {"set_position 0,0", "set_size 1920x1080", "hide"}},
      {"wallpaper",
       "set_position",
       false,
       "[nolu] seed_window_geometry(wallpaper) set_position failed: boom",
       {"set_position 0,0", "set_size 1920x1080", "hide"}},
      {"overlay",
       "set_size",
       false,
       "[nolu] seed_window_geometry(overlay) set_size failed: boom",
       {"set_position 0,0", "set_size 1920x1080", "hide", "set_collection_behavior 0x51"}},
      {"overlay",
       "hide",
       false,
       "[nolu] overlay hide failed: boom",
       {"set_position 0,0", "set_size 1920x1080", "hide", "set_collection_behavior 0x51"}},
      {"overlay",
       "set_collection_behavior",
       false,
       "[nolu] overlay set_collection_behavior failed: boom",
       {"set_position 0,0", "set_size 1920x1080", "hide", "set_collection_behavior 0x51"}},
      {"tray-panel",
       "set_backdrop",
       false,
       "[nolu] tray-panel vibrancy failed: boom",
       {"set_backdrop material 13 blending 0 state 1 radius 18", "hide"}},
      {"tray-panel",
       "hide",
       false,
       "[nolu] tray-panel hide failed: boom",
       {"set_backdrop material 13 blending 0 state 1 radius 18", "hide"}},
      {"main",
       "show",
       false,
       "[nolu] main show on launch failed: boom",
       {"set_close_request_handler", "show", "focus"}},
      {"main",
       "focus",
       false,
       "[nolu] main focus on launch failed: boom",
       {"set_close_request_handler", "show", "focus"}},
      {"main",
       "hide",
       true,
       "[nolu] main hide on auto-launch failed: boom",
       {"set_close_request_handler", "hide"}},
  };
  for (const Case& c : cases) {
    // A new world per row, since an injected failure and the recorded calls would otherwise carry
    // over into the next one. The fixture's world_ is not used in this test.
    test::AppWorld world;
    auto tray = std::make_unique<FakeTray>();
    FakeTray* fake_tray = tray.get();
    world.platform.services().tray = std::move(tray);
    world.platform.services().login_item = std::make_unique<FakeLoginItem>();
    world.window(c.label).fail(c.op, "boom");
    app::LaunchOptions options;
    options.auto_launch = c.auto_launch;
    testing::internal::CaptureStderr();
    Status status = app::setup_app(world.shell, options);
    const std::string err = testing::internal::GetCapturedStderr();
    // TearDown only stops the work of world_, so this local world needs its own stop before it
    // goes out of scope at the end of the iteration.
    app::stop_background_work(world.shell);

    EXPECT_TRUE(status.ok()) << c.line;
    // Searches instead of comparing, as stderr can also hold the overlay's behavior line. The
    // added newline makes sure that nothing follows the message on its line.
    EXPECT_NE(err.find(c.line + "\n"), std::string::npos) << err;
    EXPECT_EQ(world.window(c.label).calls(), c.calls) << c.line;
    EXPECT_TRUE(fake_tray->built()) << c.line;
    EXPECT_NE(world.shell.state<power::PowerMonitor>(), nullptr) << c.line;
  }
}

// The secondary screen is listed first and starts at x = -1280, so picking the first screen
// instead of the primary one would give another position and size. The frame is in logical units:
// 1440 x 900 at scale 2 gives 2880 x 1800.
TEST_F(AppSetupTest, WindowsGetThePixelSizeOfTheMainDisplay) {
  Screen side;
  side.name_ = "SIDE";
  side.frame = {-1280, 0, 1280, 1024};
  Screen primary;
  primary.name_ = "MAIN";
  primary.frame = {0, 0, 1440, 900};
  primary.scale_factor = 2.0;
  primary.primary = true;
  world_.platform.set_screens({side, primary});
  ASSERT_TRUE(setup().first.ok());
  EXPECT_EQ(calls_["wallpaper"], (Calls{"set_position 0,0", "set_size 2880x1800", "hide"}));
}

// With no screen there is nothing to take a size from, so both geometry calls are left out and the
// window stays at the 800 x 600 of the fixture's configuration. The missing monitor adds nothing
// to stderr.
TEST_F(AppSetupTest, WithoutAPrimaryMonitorWindowsKeepTheirSizeSilently) {
  world_.platform.set_screens({});
  world_.platform.services().login_item = std::make_unique<FakeLoginItem>();
  auto [status, err] = setup();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(calls_["wallpaper"], Calls{"hide"});
  EXPECT_EQ(window("wallpaper").outer_size(), (platform::Size{800, 600}));
  EXPECT_EQ(err, "[nolu] overlay canJoinAllSpaces: 0x0 -> 0x51\n");
}

// Same services as the base fixture, but main is the only window that exists.
class AppSetupOnlyMainTest : public AppSetupTest {
 protected:
  AppSetupOnlyMainTest() : AppSetupTest({"main"}) {}
};

TEST_F(AppSetupOnlyMainTest, MissingWindowsAreSkippedWithoutAMessage) {
  // Without this service the autostart message would appear and stderr could not be expected to be
  // empty.
  world_.platform.services().login_item = std::make_unique<FakeLoginItem>();
  auto [status, err] = setup();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(err, "");
  EXPECT_EQ(calls_["main"], (Calls{"set_close_request_handler", "show", "focus"}));
  EXPECT_TRUE(tray_->built());
}

// Unlike a failed window step, this error is returned to the caller. The absent PowerMonitor shows
// that setup stopped at the tray and did not go on to later steps.
TEST_F(AppSetupTest, AFailedTrayEndsSetupWithItsError) {
  tray_->fail_build("tray icon: no tray to hold it");
  auto [status, err] = setup();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "tray icon: no tray to hold it");
  EXPECT_EQ(world_.shell.state<power::PowerMonitor>(), nullptr) << "the power monitor comes last";
}

TEST(AppSetupDeath, AFailedTrayEndsTheProgramThroughThePanicHook) {
  // In this style the child process re-executes the test binary and runs the statement there, so
  // the setenv inside it does not reach the other tests. The expected text is matched against the
  // child's stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir tmp;
  EXPECT_DEATH(
      {
        setenv("XDG_CACHE_HOME", (tmp.path / "cache").c_str(), 1);  // the panic log goes there
        platform::fake::FakePlatform platform(tmp.path);
        auto tray = std::make_unique<FakeTray>();
        tray->fail_build("tray icon: no tray to hold it");
        platform.services().tray = std::move(tray);
        app::run(platform, app::LaunchOptions{});
      },
      "Failed to setup app: error encountered during setup hook: tray icon: no tray to hold it");
}

// request_close answers false when the window stays open. The handler hides main instead, and a
// hide that fails must still not let the close go through, or there would be no main window left
// to show again.
TEST_F(AppSetupTest, ClosingMainHidesItAndKeepsIt) {
  ASSERT_TRUE(setup().first.ok());
  FakeWindow& main = window("main");
  EXPECT_FALSE(main.request_close());
  EXPECT_FALSE(main.closed());
  EXPECT_FALSE(main.is_visible());

  // Main was hidden by the first close request, so it is shown again to give the second one a
  // visible window to hide.
  ASSERT_TRUE(main.show().ok());
  main.fail("hide", "window busy");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(main.request_close());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[nolu] main hide on close failed: window busy\n");
  EXPECT_FALSE(main.closed());
}

// A visible window of any kind counts, not just main: the wallpaper alone is enough to suppress
// the reopen. Setup is not run, as handle_reopen needs only the shell and its windows.
TEST_F(AppSetupTest, ReopenShowsMainOnlyWhenNothingIsVisible) {
  struct Case {
    const char* what;
    std::vector<std::string> visible;
    Calls main_calls;
  };
  const Case cases[] = {
      {"nothing visible", {}, {"show", "focus"}},
      {"wallpaper visible", {"wallpaper"}, {}},
      {"main visible", {"main"}, {}},
  };
  for (const Case& c : cases) {
    for (const auto& label : test::kAppLabels) ASSERT_TRUE(window(label).hide().ok());
    for (const auto& label : c.visible) ASSERT_TRUE(window(label).show().ok());
    // Has to come after the hide and show calls above, which are recorded as well and would spoil
    // the comparison.
    window("main").clear_calls();
    app::handle_reopen(world_.shell);
    EXPECT_EQ(window("main").calls(), c.main_calls) << c.what;
  }
}

TEST_F(AppSetupTest, WallpaperIsAtDesktopLevelBeforeItIsEverShown) {
  auto owned = std::make_unique<platform::fake::FakeDesktopPlacement>();
  auto* placement = owned.get();
  world_.platform.services().desktop_placement = std::move(owned);
  ASSERT_TRUE(setup().first.ok());
  EXPECT_EQ(placement->calls(), Calls{"wallpaper on"});
  EXPECT_TRUE(placement->is_desktop_level(window("wallpaper")));
  // The window's own list has no show in it, so the placement was made while the wallpaper had yet
  // to appear.
  EXPECT_EQ(calls_["wallpaper"], (Calls{"set_position 0,0", "set_size 1920x1080", "hide"}));

  // An opaque desktop program's window: the main page hears of it.
  world_.shell.state<shell::EventListeners>()->listen("main", app::kDesktopIconsCovered);
  window("main").clear_calls();
  placement->cover_icons();
  // Drains the posted work before the scripts are read, so that an event delivered through the
  // loop has reached the page.
  world_.platform.loop().run_pending();
  const Calls scripts = window("main").scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find(R"("event":"desktop-icons-covered")"), std::string::npos) << scripts[0];
}

TEST_F(AppSetupTest, AFailedWallpaperPlacementIsLoggedAndSetupGoesOn) {
  auto owned = std::make_unique<platform::fake::FakeDesktopPlacement>();
  owned->fail("no window manager");
  world_.platform.services().desktop_placement = std::move(owned);
  auto [status, err] = setup();
  ASSERT_TRUE(status.ok());
  // The fixture has no login-item service here, so stderr also holds the autostart message and
  // only this line is searched for.
  EXPECT_NE(err.find("[nolu] wallpaper desktop placement failed: no window manager\n"),
            std::string::npos)
      << err;
  EXPECT_TRUE(tray_->built());
}

// A missing host is not a build failure: setup succeeds and reports it at the end of its output.
// The empty stderr after the reopen below shows that the message is not repeated.
TEST_F(AppSetupTest, WithoutATrayHostSetupSaysSoOnceAndReopenAlwaysShowsMain) {
  world_.platform.services().login_item = std::make_unique<FakeLoginItem>();
  tray_->set_host(false);
  auto [status, err] = setup();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(err,
            "[nolu] overlay canJoinAllSpaces: 0x0 -> 0x51\n"
            "[nolu] tray icon not shown: no status-icon host on this screen\n");
  // The wallpaper is up and main was closed: a second launch is the only way back.
  ASSERT_TRUE(window("main").hide().ok());
  // With a tray host, this visible wallpaper would keep main hidden, as in the reopen table above.
  // Without one the visibility check must not apply, because there is no icon to bring main back.
  ASSERT_TRUE(window("wallpaper").show().ok());
  window("main").clear_calls();
  testing::internal::CaptureStderr();
  app::handle_reopen(world_.shell);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(window("main").calls(), (Calls{"show", "focus"}));

  // Once a tray shows the icon, the usual rule is back.
  tray_->set_host(true);
  // Main and the wallpaper are both visible by now, so an empty list means the host is looked up
  // at each reopen and not remembered from setup.
  window("main").clear_calls();
  app::handle_reopen(world_.shell);
  EXPECT_EQ(window("main").calls(), Calls{});
}

// The windows start hidden, so reopen has work to do. Focus is tried although show has failed, and
// each failure gets its own line.
TEST_F(AppSetupTest, ReopenLogsFailedSteps) {
  window("main").fail("show", "no");
  window("main").fail("focus", "nope");
  testing::internal::CaptureStderr();
  app::handle_reopen(world_.shell);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[nolu] main show on reopen failed: no\n[nolu] main focus on reopen failed: nope\n");
}

TEST(AppStartup, ASecondLaunchShowsMainAgain) {
  // Through the whole start-up: a second launch shows main again.
  test::TempDir tmp;
  platform::fake::FakePlatform platform(tmp.path);
  platform.services().tray = std::make_unique<FakeTray>();
  bool shown_again = false;
  int idle_calls = 0;
  // app::run does not return until the loop quits, so the test acts from the idle handler. The
  // first idle closes main and triggers the reopen, then returns to let the loop handle it. The
  // second one checks the outcome and quits, without which the test would hang.
  platform.loop().set_idle_handler([&] {
    FakeWindow* main = platform.window("main");
    if (++idle_calls == 1) {
      main->request_close();  // hidden, like a click on its close button
      platform.trigger_reopen();
      return;
    }
    shown_again = main->is_visible() && main->is_focused();
    platform.loop().quit(0);
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(app::run(platform, app::LaunchOptions{}), 0);
  // Ends the capture and drops the text, as the setup messages don't matter here.
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shown_again);
}

// ---- Tray menu and panel

TEST(TrayMenu, ChoicesBringMainBackAndReloadIt) {
  // The two choices treat errors differently: "show" swallows them, while "reload_main" logs each
  // one. In both cases every step is still tried in the same order, which is why failing rows
  // expect the same calls as clean ones.
  struct Case {
    const char* id;
    std::vector<std::pair<std::string, std::string>> failures;  // op, message on main
    Calls main_calls;
    std::string log;
  };
  const Case cases[] = {
      {"show", {}, {"unminimize", "show", "focus"}, ""},
      {"show", {{"show", "x"}, {"unminimize", "y"}}, {"unminimize", "show", "focus"}, ""},
      {"reload_main",
       {},
       {"unminimize", "show", "focus", "eval_script window.location.reload()"},
       ""},
      {"reload_main",
       {{"unminimize", "u"}, {"show", "s"}, {"focus", "f"}, {"eval_script", "e"}},
       {"unminimize", "show", "focus", "eval_script window.location.reload()"},
       "[nolu] reload_main unminimize failed: u\n[nolu] reload_main show failed: s\n"
       "[nolu] reload_main set_focus failed: f\n[nolu] reload_main eval failed: e\n"},
  };
  for (const Case& c : cases) {
    test::AppWorld world;
    auto tray = std::make_unique<FakeTray>();
    FakeTray* fake_tray = tray.get();
    world.platform.services().tray = std::move(tray);
    ASSERT_TRUE(build_tray(world.shell).ok());
    FakeWindow& m = world.window("main");
    // Sets the state directly without being recorded, so the expected list can begin with
    // unminimize.
    m.set_minimized(true);
    for (const auto& [op, message] : c.failures) m.fail(op, message);
    testing::internal::CaptureStderr();
    fake_tray->choose(c.id);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.id;
    EXPECT_EQ(m.calls(), c.main_calls) << c.id;
    // The final state is checked just for rows without failures, since a failed step need not have
    // changed the window.
    if (c.failures.empty()) {
      EXPECT_FALSE(m.is_minimized()) << c.id;
      EXPECT_TRUE(m.is_visible() && m.is_focused()) << c.id;
    }
  }
}

TEST_F(AppSetupTest, TrayQuitAsksForExitCodeZero) {
  ASSERT_TRUE(setup().first.ok());
  tray_->choose("quit");
  // The braces make a list with one element, 0: exactly one exit was requested, with code 0. The
  // fake only records the request, so the test goes on running.
  EXPECT_EQ(world_.platform.exit_requests(), std::vector<int>{0});
}

TEST_F(AppSetupTest, OtherMenuIdsReachThePagesAsTrayMenuAction) {
  ASSERT_TRUE(setup().first.ok());
  // The page must be registered as a listener before the choice is made, or the event would have
  // no one to go to.
  world_.shell.state<shell::EventListeners>()->listen("main", "tray-menu-action");
  window("main").clear_calls();
  // This id is not in the menu that setup builds. An id without a handler of its own is passed on
  // as the event's payload.
  tray_->choose("open_base");
  world_.platform.loop().run_pending();
  const Calls scripts = window("main").scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find(R"("event":"tray-menu-action")"), std::string::npos) << scripts[0];
  EXPECT_NE(scripts[0].find(R"("payload":"open_base")"), std::string::npos) << scripts[0];
}

TEST(TrayMenu, ReloadWithoutAMainWindowSaysSo) {
  test::AppWorld world({"tray-panel"});
  testing::internal::CaptureStderr();
  // Calls the handler directly, so no tray is needed. Both choices run without main, but the
  // single expected line belongs to the reload; "show" does nothing and stays silent.
  handle_tray_menu_event(world.shell, "reload_main");
  handle_tray_menu_event(world.shell, "show");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[nolu] reload_main: main window missing\n");
}

// x is the icon's centre minus half the panel, limited to 8 .. display - panel - 8, and y is
// bottom + 6 * scale. The margin of 8 is not scaled. For the second row, 2860 - 360 = 2500 is cut
// to 2880 - 720 - 8 = 2152. For the narrow display the right limit is 2, below the left margin,
// and the left margin wins. In the last row 330.25 and 33.9 become 330 and 33.
TEST(TrayPanelPlacement, CentredUnderTheIconInsideTheMainDisplay) {
  struct Case {
    const char* what;
    double center_x, bottom, panel, display, scale;
    PanelPosition want;
  };
  const Case cases[] = {
      {"pushed right of the left margin", 100, 48, 720, 2880, 2, {8, 60}},
      {"pushed left of the right margin", 2860, 48, 720, 2880, 2, {2152, 60}},
      {"centred when there is room", 1000, 24, 340, 1440, 1, {830, 30}},
      {"display narrower than the panel", 300, 24, 700, 710, 1, {8, 30}},
      {"icon on a display right of the main one", 4000, 48, 720, 2880, 2, {2152, 60}},
      {"truncated toward zero", 500.75, 24.9, 341, 1440, 1.5, {330, 33}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(place_tray_panel(c.center_x, c.bottom, c.panel, c.display, c.scale), c.want)
        << c.what;
}

TEST_F(AppSetupTest, LeftClickReleaseTogglesThePanelUnderTheIcon) {
  ASSERT_TRUE(setup().first.ok());
  FakeWindow& panel = window("tray-panel");
  ASSERT_TRUE(panel.set_size({340, 500}).ok());
  panel.clear_calls();

  // Only the rectangle is set. The event's default kind, button and state are what make it the
  // left-button release that toggles the panel.
  TrayIconEvent release;
  release.position = {1000, 0};
  release.size = {24, 24};
  struct Case {
    const char* what;
    TrayEventKind kind;
    MouseButton button;
    ButtonState state;
  };
  const Case ignored[] = {
      {"press", TrayEventKind::Click, MouseButton::Left, ButtonState::Down},
      {"right button", TrayEventKind::Click, MouseButton::Right, ButtonState::Up},
      {"middle button", TrayEventKind::Click, MouseButton::Middle, ButtonState::Up},
      {"double click", TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::Up},
      {"pointer enters", TrayEventKind::Enter, MouseButton::Left, ButtonState::Up},
  };
  // Each row differs from the toggling event in one field, so every condition is tested by itself.
  // The panel stays hidden throughout, and any reaction would show up as a call.
  for (const Case& c : ignored) {
    TrayIconEvent e = release;
    e.kind = c.kind;
    e.button = c.button;
    e.state = c.state;
    tray_->icon_event(e);
    EXPECT_EQ(panel.calls(), Calls{}) << c.what;
  }

  // The icon's centre is 1000 + 12 = 1012, so x = 1012 - 170 = 842, and y = 24 + 6 = 30 at scale
  // 1.
  tray_->icon_event(release);  // hidden: placed, shown, focused
  EXPECT_EQ(panel.calls(), (Calls{"set_position 842,30", "show", "focus"}));
  panel.clear_calls();
  tray_->icon_event(release);  // visible: hidden, not moved
  EXPECT_EQ(panel.calls(), Calls{"hide"});
}

TEST_F(AppSetupTest, PanelPlacementConvertsLogicalIconRectangles) {
  ASSERT_TRUE(setup().first.ok());
  Screen primary;
  primary.frame = {0, 0, 1440, 900};
  primary.scale_factor = 2;
  primary.primary = true;
  // Changed after setup, so the panel's position must come from the screens as they are at the
  // click.
  world_.platform.set_screens({primary});
  FakeWindow& panel = window("tray-panel");
  panel.set_scale_factor(2);
  ASSERT_TRUE(panel.set_size({360, 500}).ok());  // 720 physical
  panel.clear_calls();

  TrayIconEvent e;
  e.position = {2840, 0};  // physical position, logical size
  // The flag covers the position alone. The size is still logical and is doubled to 40 x 48,
  // giving the centre 2840 + 20 = 2860. The unlimited x of 2500 is cut to 2152, and halving 2152
  // and 60 gives the logical position.
  e.position_physical = true;
  e.size = {20, 24};
  tray_->icon_event(e);
  // centre 2860, bottom 48: x = 2152, y = 48 + 12 = 60; set in logical points.
  EXPECT_EQ(panel.calls(), (Calls{"set_position 1076,30", "show", "focus"}));
}

TEST_F(AppSetupTest, PanelStepFailuresAreLoggedAndTheNextStepsRun) {
  ASSERT_TRUE(setup().first.ok());
  FakeWindow& panel = window("tray-panel");
  panel.fail("set_position", "p");
  panel.fail("show", "s");
  panel.fail("focus", "f");
  // The panel is hidden after setup, so the click takes the opening branch with its three steps.
  // Clearing here leaves just those three to count.
  panel.clear_calls();
  TrayIconEvent e;
  testing::internal::CaptureStderr();
  tray_->icon_event(e);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[nolu] tray-panel set_position failed: p\n[nolu] tray-panel show failed: s\n"
            "[nolu] tray-panel set_focus failed: f\n");
  EXPECT_EQ(panel.calls().size(), 3u);
}

// The two functions report a missing panel differently: the click handler logs it, while the
// vibrancy step returns it as an error and leaves the reporting to its caller.
TEST(TrayPanelClick, WithoutAPanelWindowSaysSo) {
  test::AppWorld world({"main"});
  testing::internal::CaptureStderr();
  position_tray_panel(world.shell, TrayIconEvent{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[nolu] tray-panel window missing\n");
  EXPECT_EQ(apply_tray_panel_vibrancy(world.shell).error(), "tray-panel window not found");
}

// Having no tray service counts as success with a message, in contrast to a service that is
// present but fails to build, which ends setup.
TEST(TrayService, WithoutOneThereIsNoIconAndNoFailure) {
  test::AppWorld world;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(build_tray(world.shell).ok());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[nolu] tray icon skipped: no tray service on this system\n");
}

// ---- Commands of this layer

TEST(AppCommands, HideTrayPanelAnswersNullInEveryCase) {
  struct Case {
    const char* what;
    std::vector<std::string> labels;
    bool fail_hide;
  };
  const Case cases[] = {
      {"visible panel", {"tray-panel"}, false},
      {"hiding fails", {"tray-panel"}, true},
      {"no panel", {"main"}, false},
  };
  for (const Case& c : cases) {
    test::AppWorld world(c.labels);
    // Asks the platform and not world.window(), which throws when the label does not exist. The
    // panel is shown first so that the command has something to hide.
    if (world.platform.window("tray-panel")) {
      ASSERT_TRUE(world.window("tray-panel").show().ok());
      if (c.fail_hide) world.window("tray-panel").fail("hide", "no");
    }
    commands::CommandRegistry registry;
    provide_tray_commands(registry);
    // Starts as an error so that a callback that was never called fails the check below. The
    // answer is read without running the loop, so the command has to reply before dispatch
    // returns.
    Result<Json> answer = make_error("none");
    registry.dispatch(world.shell, shell::Invocation{"tray-panel", "hide_tray_panel", {}},
                      [&](Result<Json> r) { answer = std::move(r); });
    ASSERT_TRUE(answer.ok()) << c.what;
    // A default Json is null. The page gets the same answer whether the panel was hidden, could
    // not be hidden or does not exist.
    EXPECT_EQ(answer.value(), Json()) << c.what;
    if (world.platform.window("tray-panel") && !c.fail_hide) {
      EXPECT_FALSE(world.window("tray-panel").is_visible()) << c.what;
    }
  }
}

TEST(AppCommands, GetPowerSourceAnswersTheServicesReading) {
  struct Case {
    // An empty optional means that no power source is installed. The page then gets "unknown", the
    // same word as for a source that can't tell, so it needs no separate error path.
    std::optional<PowerSourceKind> service;
    const char* want;
  };
  const Case cases[] = {
      {PowerSourceKind::Ac, "ac"},
      {PowerSourceKind::Battery, "battery"},
      {PowerSourceKind::Unknown, "unknown"},
      {std::nullopt, "unknown"},
  };
  for (const Case& c : cases) {
    test::AppWorld world;
    if (c.service) world.platform.services().power = std::make_unique<FakePowerSource>(*c.service);
    commands::CommandRegistry registry;
    power::provide_power_commands(registry);
    Result<Json> answer = make_error("none");
    registry.dispatch(world.shell, shell::Invocation{"main", "get_power_source", {}},
                      [&](Result<Json> r) { answer = std::move(r); });
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), Json(c.want));
  }
}

}  // namespace
}  // namespace nolu
