/*
 * Tests the framing pass, first on its own over a fake accessibility service and then as a command
 * on a shell with a fake platform. A pass takes the screens, lists the windows, skips or fits
 * them, and returns counts of reshaped and skipped windows; the command adds the trust check, the
 * clamped percentages, the main window and a flag that admits one run at a time. The fakes record
 * calls in order, so the tests can check the requests made as well as the resulting frames. A
 * small decorated window covers the difference between outer and client size.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>

#include "app_fixture.h"
#include "commands/commands.h"
#include "platform/fake/accessibility_fake.h"
#include "window_framing/commands.h"
#include "window_framing/framing.h"

namespace nolu::window_framing {
namespace {

using platform::ForeignWindow;
using platform::ForeignWindowList;
using platform::Rect;
using platform::Screen;
using platform::fake::FakeAccessibility;

// Windows with this process id count as the application's own; the window() helper defaults to
// 100, so other windows are foreign unless a test says otherwise.
constexpr int kOwnPid = 4242;

// Work area 1440 x 875 under a 25-point bar: at 15 % the padded area is
// 1008 x 612.5 at (216, 156.25).
const Rect kArea{216, 156.25, 1008, 612.5};

// The frame starts at y = 0 and takes in the strip above the work area: a work area of {0, 25,
// 1440, 875} gives a frame of {0, 0, 1440, 900}. The two differ, so a test can tell which one was
// used.
Screen screen(Rect work, bool primary) {
  Screen s;
  s.frame = {work.x, 0, work.width, work.height + work.y};
  s.work_area = work;
  s.primary = primary;
  return s;
}

ForeignWindow window(std::uint32_t id, Rect frame, int pid = 100) {
  ForeignWindow w;
  w.id = id;
  w.pid = pid;
  w.frame = frame;
  w.desktop = 0;
  return w;
}

bool inside(const Rect& r, const Rect& area) {
  // Shared edges count as inside, and there is no tolerance.
  return r.x >= area.x && r.y >= area.y && r.x + r.width <= area.x + area.width &&
         r.y + r.height <= area.y + area.height;
}

struct PassFixture : ::testing::Test {
  std::vector<Rect> screens{{0, 25, 1440, 875}};
  FakeAccessibility ax;
  std::vector<std::string> trace;
  // The lambda holds this, so the sink is valid only as long as the fixture it was built in.
  DebugSink sink = [this](const std::string& line) { trace.push_back(line); };

  Result<FramingCounts> run() {
    // Paddings are fractions at this level; the command further down takes percentages.
    return frame_windows_blocking(ax, screens, 0.15, 0.15, kOwnPid, sink);
  }

  bool traced(const std::string& line) const {
    // Matches whole lines, so a change in the wording or number format of the trace breaks the
    // tests.
    return std::find(trace.begin(), trace.end(), line) != trace.end();
  }
};

TEST_F(PassFixture, FramesEligibleWindowsAndCountsTheOthersAsSkipped) {
  ForeignWindowList list;
  // The helper puts windows on desktop 0, so they are current unless a row below moves them.
  list.current_desktop = 0;
  auto& ws = list.windows;
  ws.push_back(window(1, {0, 0, 2000, 1200}));    // too big: fitted
  ws.push_back(window(2, {300, 300, 400, 300}));  // fits: skipped
  ws.push_back(window(3, {0, 0, 2000, 1200}));    // other desktop
  ws.back().desktop = 1;
  ws.push_back(window(4, {0, 0, 2000, 1200}));  // minimized
  ws.back().minimized = true;
  ws.push_back(window(5, {0, 0, 2000, 1200}));  // a dialog
  ws.back().standard = false;
  ws.push_back(window(6, {0, 0, 2000, 1200}, kOwnPid));  // ours: not examined
  ws.push_back(window(7, {0, 25, 1440, 875}));           // maximized: fitted
  ws.back().maximized = true;
  // The padded area ends at x = 1224 and y = 768.75, so this window goes to 1224 - 300 = 924 and
  // 768.75 - 200 = 568.75 and keeps its size.
  ws.push_back(window(8, {1300, 800, 300, 200}));  // on every desktop, moved only
  ws.back().desktop = std::nullopt;
  ws.push_back(window(9, {0, 0, 2000, 1200}));  // cannot be resized
  ws.back().resizable = false;
  ws.push_back(window(10, {0, 0, 2000, 1200}));  // full screen
  ws.back().fullscreen = true;
  ax.set_windows(list);

  auto counts = run();
  ASSERT_TRUE(counts.ok()) << counts.error();
  // Reshaped are 1, 7 and 8; skipped are 2, 3, 4, 5, 9 and 10. Window 6 is in neither count, so
  // the two add up to nine, not ten.
  EXPECT_EQ(counts->reshaped, 3u);
  EXPECT_EQ(counts->skipped, 6u);

  for (std::uint32_t id : {1u, 7u, 8u}) EXPECT_TRUE(inside(ax.window(id)->frame, kArea)) << id;
  EXPECT_EQ(ax.window(1)->frame, kArea);
  // Numbers were given in insertion order from 1, so id - 1 is the index of the frame the window
  // started with.
  for (std::uint32_t id : {2u, 3u, 4u, 5u, 6u, 9u, 10u})
    EXPECT_EQ(ax.window(id)->frame, list.windows[id - 1].frame) << id;
  // A window that changes size is sized, moved and sized again, while one that only moves gets a
  // single set_position. Skipped windows get no request at all.
  EXPECT_EQ(ax.calls(),
            (std::vector<std::string>{"list", "set_size 1 1008x612.5", "set_position 1 216,156.25",
                                      "set_size 1 1008x612.5", "set_size 7 1008x612.5",
                                      "set_position 7 216,156.25", "set_size 7 1008x612.5",
                                      "set_position 8 924,568.75"}));

  // The count of on-screen numbers is 9 because only window 3 is on another desktop; our own
  // window is still part of that set and drops out later.
  for (const char* line : {
           "[frame] screen[0] x=0 y=25 w=1440 h=875",
           "[frame] on_screen_ids count=9 resolver=true",
           "[frame] skip pid=100 wid=Some(3) reason=not_in_current_space",
           "[frame] skip pid=100 wid=Some(4) reason=minimized_or_fullscreen",
           "[frame] skip pid=100 wid=Some(5) reason=non_standard_subrole",
           "[frame] skip pid=100 wid=Some(9) reason=not_settable",
           "[frame] skip pid=100 wid=Some(10) reason=minimized_or_fullscreen",
           "[frame] pid=100 wid=Some(1) pos=(0,0) size=(2000,1200) -> pos=(216,156.25) "
           "size=(1008,612.5) frame=(216,156.25,1008,612.5) pos_changed=true size_changed=true",
           "[frame] pid=100 wid=Some(2) pos=(300,300) size=(400,300) -> pos=(300,300) "
           "size=(400,300) frame=(216,156.25,1008,612.5) pos_changed=false size_changed=false",
       })
    EXPECT_TRUE(traced(line)) << line;
  // Our own window must not even leave a skip line.
  for (const std::string& line : trace) EXPECT_EQ(line.find("wid=Some(6)"), std::string::npos);
}

TEST_F(PassFixture, AWindowCountsAsReshapedOnlyWhenAChangeWentThrough) {
  struct Case {
    const char* name;
    Rect frame;
    std::vector<std::string> failing;
    bool reshaped;
  };
  // One accepted request out of size and position is enough to count as reshaped; a window whose
  // requests all fail moves over to the skipped count.
  const Case cases[] = {
      {"every call refused", {0, 0, 2000, 1200}, {"set_size", "set_position"}, false},
      {"the size went through", {0, 0, 2000, 1200}, {"set_position"}, true},
      {"the position went through", {0, 0, 2000, 1200}, {"set_size"}, true},
      {"only a move, refused", {1300, 800, 300, 200}, {"set_position"}, false},
  };
  for (const Case& c : cases) {
    // A new fake for each row keeps the failures set for one row from reaching the next, which is
    // why run() with its shared fake is not used here.
    FakeAccessibility fresh;
    ForeignWindowList list;
    list.windows.push_back(window(1, c.frame));
    fresh.set_windows(list);
    for (const std::string& op : c.failing) fresh.fail(op, 1, "refused by the window manager");
    trace.clear();
    auto counts = frame_windows_blocking(fresh, screens, 0.15, 0.15, kOwnPid, sink);
    ASSERT_TRUE(counts.ok()) << c.name;
    EXPECT_EQ(counts->reshaped, c.reshaped ? 1u : 0u) << c.name;
    EXPECT_EQ(counts->skipped, c.reshaped ? 0u : 1u) << c.name;
    // The failure reason is traced for a window that ends up skipped, with the status and text of
    // the refused request.
    if (!c.reshaped) {
      EXPECT_TRUE(
          traced("[frame] skip pid=100 wid=Some(1) reason=set_failed (status 3: refused by "
                 "the window manager)"))
          << c.name;
    }
  }
}

TEST_F(PassFixture, NoScreensAndAnUnreadableWindowList) {
  // The list holds a window that would be fitted, so the empty call record shows that the pass
  // stops at the missing screens before it reads any windows.
  ax.set_windows({0, {window(1, {0, 0, 2000, 1200})}});
  screens.clear();
  auto none = run();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no_screens");
  EXPECT_TRUE(ax.calls().empty());

  screens = {{0, 25, 1440, 875}};
  // Unlike missing screens, an unreadable list is no error: the pass succeeds with nothing done.
  ax.fail_list("no window manager");
  auto counts = run();
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(counts->reshaped, 0u);
  EXPECT_EQ(counts->skipped, 0u);
}

TEST(FramingScreens, PrimaryScreenComesFirstAndWorkAreasAreUsed) {
  // The primary screen is passed second and has to come out first, while the others keep their
  // order. Its y of 25 shows that the work area is used, since its frame starts at 0.
  const auto frames =
      screen_frames({screen({1440, 0, 1000, 800}, false), screen({0, 25, 1440, 875}, true),
                     screen({2440, 0, 800, 600}, false)});
  EXPECT_EQ(frames,
            (std::vector<Rect>{{0, 25, 1440, 875}, {1440, 0, 1000, 800}, {2440, 0, 800, 600}}));
}

// A window whose frame is larger than its client area, as with real decorations.
class DecoratedWindow final : public platform::Window {
 public:
  const std::string& label() const override { return label_; }
  Status show() override { return {}; }
  Status hide() override { return {}; }
  Status focus() override { return {}; }
  bool is_visible() const override { return false; }
  bool is_focused() const override { return false; }
  Status set_position(platform::Point p) override {
    // The record cuts fractions off, so expected calls are written in whole numbers; position
    // itself keeps the full value.
    calls.push_back("set_position " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    position = p;
    return {};
  }
  // Sets the client size, whereas outer_size() reports the decorated one. Code that passes an
  // outer size here ends up 2 points too wide and 30 too high.
  Status set_size(platform::Size s) override {
    calls.push_back("set_size " + std::to_string(int(s.width)) + "x" +
                    std::to_string(int(s.height)));
    client = s;
    return {};
  }
  platform::Point outer_position() const override { return position; }
  // The decoration is 1 point on the left, right and bottom and 29 at the top, in keeping with the
  // offset in inner_position().
  platform::Size outer_size() const override { return {client.width + 2, client.height + 30}; }
  platform::Point inner_position() const override { return {position.x + 1, position.y + 29}; }
  platform::Size inner_size() const override { return client; }
  double scale_factor() const override { return 1; }
  std::string title() const override { return ""; }
  Status set_title(const std::string&) override { return {}; }
  Status set_alpha(double) override { return {}; }
  double alpha() const override { return 1; }
  Status set_always_on_top(bool) override { return {}; }
  bool is_always_on_top() const override { return false; }
  void set_close_request_handler(std::function<bool()>) override {}
  Status eval_script(const std::string&) override { return {}; }
  Status reload() override { return {}; }

  std::string label_ = "main";
  platform::Point position{0, 0};
  platform::Size client{1198, 870};
  std::vector<std::string> calls;
};

TEST(FramingMainWindow, FitsTheOuterFrameSettingTheClientSizeThatGivesIt) {
  DecoratedWindow w;  // outer 1200 x 900 at the corner
  // The return value is the number of windows changed, 1 or 0, which the command can add to its
  // reshaped count.
  EXPECT_EQ(fit_window_to_monitor(w, {{0, 0, 1000, 1000}}, 0.1, 0.1), 1);
  // Outer target 800 x 800 at (100, 100): the client gets 798 x 770.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_size 798x770", "set_position 100,100",
                                               "set_size 798x770"}));
  EXPECT_EQ(w.outer_size(), (platform::Size{800, 800}));
  // Fitted now: a second fit changes nothing.
  w.calls.clear();
  EXPECT_EQ(fit_window_to_monitor(w, {{0, 0, 1000, 1000}}, 0.1, 0.1), 0);
  EXPECT_TRUE(w.calls.empty());
  // Without a screen there is nothing to fit into, and the answer is 0 rather than an error.
  EXPECT_EQ(fit_window_to_monitor(w, {}, 0.1, 0.1), 0);
}

// The command on a shell over the fake platform.
struct CommandFixture : ::testing::Test {
  CommandFixture() {
    world.platform.set_screens({screen({0, 25, 1440, 875}, true)});
    auto fake = std::make_unique<FakeAccessibility>();
    // Kept for the tests before ownership moves to the services; it is invalid once the service is
    // reset or replaced.
    ax = fake.get();
    world.platform.services().accessibility = std::move(fake);
    ForeignWindowList list;
    list.windows = {window(1, {0, 0, 2000, 1200}), window(2, {300, 300, 400, 300})};
    ax->set_windows(list);
    // A value inherited from the shell that started the tests would otherwise switch tracing on.
    unsetenv("NOLU_FRAME_DEBUG");
  }
  // Clears the variable even when a test that set it stops early at a failed assertion.
  ~CommandFixture() override { unsetenv("NOLU_FRAME_DEBUG"); }

  Result<Json> frame(double h = 15, double v = 15) {
    return frame_active_space_windows(world.shell, h, v);
  }

  test::AppWorld world;
  FakeAccessibility* ax = nullptr;
};

TEST_F(CommandFixture, FramesOtherWindowsThenTheMainWindow) {
  ASSERT_TRUE(
      world.window("main").set_position({0, 0}).ok());  // 800 x 600: outside the padded area
  auto result = frame();
  ASSERT_TRUE(result.ok()) << result.error();
  // Reshaped counts window 1 and the main window; window 2 already fits and is the one skipped.
  EXPECT_EQ(result->dump(), R"({"reshaped":2,"skipped":1})");
  EXPECT_EQ(world.window("main").outer_position(), (platform::Point{216, 156.25}));

  // Paddings are clamped: 55 % acts as 40 %, -3 % as none.
  auto clamped = frame(55, -3);
  ASSERT_TRUE(clamped.ok());
  EXPECT_EQ(ax->window(1)->frame, (Rect{576, 156.25, 288, 612.5}));
}

TEST_F(CommandFixture, RunsOnAWorkerThatAsksTheMainThreadForScreensAndTheMainWindow) {
  commands::CommandRegistry registry;
  // Goes through the registry rather than the function, so the camel-case argument names and the
  // move to a worker are covered too.
  provide_framing_commands(registry);
  std::promise<Result<Json>> answer;
  auto future = answer.get_future();
  ASSERT_TRUE(registry.dispatch(
      world.shell,
      shell::Invocation{
          "main", "frame_active_space_windows", {{"paddingHPct", 15}, {"paddingVPct", 15}}},
      [&](Result<Json> r) { answer.set_value(std::move(r)); }));
  // Serve the main thread until the worker answers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Blocking on the future here would deadlock: the worker waits for tasks it posts to this
  // thread, and they run only in run_pending(). The short wait lets the loop look at the future
  // again at least about every 50 milliseconds.
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
    world.platform.loop().wait_for_post(std::chrono::milliseconds(50));
    world.platform.loop().run_pending();
  }
  // Checked before get(), which would block for good if the deadline had passed without an answer.
  ASSERT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  auto result = future.get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->dump(), R"({"reshaped":2,"skipped":1})");
}

TEST_F(CommandFixture, MissingMainWindowAddsNothingAndAFailingFitCountsZero) {
  // This shell has no window labelled main, so only the foreign window can be counted.
  test::AppWorld without_main({"wallpaper"});
  without_main.platform.set_screens({screen({0, 25, 1440, 875}, true)});
  auto fake = std::make_unique<FakeAccessibility>();
  fake->set_windows({0, {window(1, {0, 0, 2000, 1200})}});
  without_main.platform.services().accessibility = std::move(fake);
  auto result = frame_active_space_windows(without_main.shell, 15, 15);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->dump(), R"({"reshaped":1,"skipped":0})");

  world.window("main").fail("set_position", "gone");
  auto failing = frame();
  ASSERT_TRUE(failing.ok());
  // Window 1 is still counted. The failing main window adds nothing and does not turn the result
  // into an error.
  EXPECT_EQ((*failing)["reshaped"], 1);
}

TEST_F(CommandFixture, ASecondRunWhileOneIsGoingIsBusyAndTheFirstIsUnaffected) {
  std::optional<Result<Json>> nested;
  // The hook calls the command again from inside the first run's listing, when that run is certain
  // to be under way, so no second thread or timing is needed. The check on nested keeps just the
  // first inner answer.
  ax->on_list([&] {
    if (!nested) nested = frame();
  });
  auto first = frame();
  ASSERT_TRUE(nested.has_value());
  ASSERT_FALSE(nested->ok());
  EXPECT_EQ(nested->error(), "busy");
  ASSERT_TRUE(first.ok()) << first.error();
  // The refused call must not disturb the run that holds the flag, which still finishes with its
  // usual count.
  EXPECT_EQ((*first)["skipped"], 1);
}

TEST_F(CommandFixture, EveryFailureLeavesTheFlagClearSoTheNextRunGoes) {
  struct Case {
    const char* name;
    // Puts the one condition in place that makes the run fail; repair takes it away again so that
    // nothing else can stop the second run.
    std::function<void()> arrange;
    std::function<void()> repair;
    std::string error;
  };
  // The failures happen at different depths: at the trust check, at the screen lookup and as an
  // exception in the middle of the pass. The exception comes back as an error whose text follows
  // "join_error: ".
  const Case cases[] = {
      {"untrusted", [&] { ax->set_trusted(false); }, [&] { ax->set_trusted(true); },
       "accessibility_denied"},
      {"no screens", [&] { world.platform.set_screens({}); },
       [&] {
         world.platform.set_screens({screen({0, 25, 1440, 875}, true)});
       },
       "no_screens"},
      {"the pass throws", [&] { ax->throw_on_list("window list exploded"); },
       [&] { ax->throw_on_list(std::nullopt); }, "join_error: window list exploded"},
  };
  for (const Case& c : cases) {
    c.arrange();
    auto failed = frame();
    ASSERT_FALSE(failed.ok()) << c.name;
    EXPECT_EQ(failed.error(), c.error) << c.name;
    c.repair();
    // A flag left set by the failed run would make this one answer "busy".
    EXPECT_TRUE(frame().ok()) << c.name << ": the next run must go";
  }
}

TEST_F(CommandFixture, WithoutAnAccessibilityServiceFramingIsDenied) {
  // A missing service gives the same error as a refused permission, so callers have one case to
  // handle. The ax pointer is invalid from here on.
  world.platform.services().accessibility.reset();
  auto result = frame();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "accessibility_denied");
}

TEST_F(CommandFixture, TraceLinesOnlyWhenTheVariableIsPresentEvenEmpty) {
  // The null case has to come first, because nothing unsets the variable between the rounds. The
  // cast gives both entries one type, which the braced list needs.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) setenv("NOLU_FRAME_DEBUG", value, 1);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(frame().ok());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Presence decides, not content: an empty value turns tracing on.
    const bool traced = err.find("[frame] screen[0] x=0 y=25 w=1440 h=875\n") != std::string::npos;
    EXPECT_EQ(traced, value != nullptr) << err;
  }
}

TEST_F(CommandFixture, PermissionCommandsAnswerTheTrustCheck) {
  commands::CommandRegistry registry;
  provide_framing_commands(registry);
  auto ask = [&](const std::string& cmd) {
    // A local can take the answer because these commands reply before dispatch returns, which the
    // check below confirms; no loop has to be served as for the framing command.
    std::optional<Result<Json>> answer;
    registry.dispatch(world.shell, shell::Invocation{"main", cmd, Json::object()},
                      [&](Result<Json> r) { answer = std::move(r); });
    EXPECT_TRUE(answer.has_value()) << cmd;
    // A missing or failed answer becomes JSON null, which equals neither true nor false, so the
    // comparisons below fail.
    return answer && answer->ok() ? answer->value() : Json();
  };
  EXPECT_EQ(ask("check_accessibility_permission"), Json(true));
  EXPECT_EQ(ask("request_accessibility_permission"), Json(true));
  ax->set_trusted(false);
  EXPECT_EQ(ask("check_accessibility_permission"), Json(false));
  // The two commands give the same answer and differ only in the prompt flag: 1 for the request
  // and 0 for the plain check.
  EXPECT_EQ(ax->calls(), (std::vector<std::string>{"is_trusted prompt=0", "is_trusted prompt=1",
                                                   "is_trusted prompt=0"}));
}

}  // namespace
}  // namespace nolu::window_framing
