/*
 * Table tests for the calculations behind window framing, with plain rectangles and no window
 * system. They follow the order in which a pass uses them: percentages become clamped fractions,
 * fractions and a screen give a padded area, a window is assigned to a screen, and plan_fit turns
 * that into a target with flags for what has to change. The last two tests cover which windows are
 * left out, and why. Coordinates are in points with y growing downwards, and screens may start
 * away from the origin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "window_framing/geometry.h"

namespace nolu::window_framing {
namespace {

TEST(FramingGeometry, PaddingPercentagesBecomeClampedFractions) {
  struct Case {
    double percent;
    double fraction;
  };
  // Fractions stay within 0 to 0.4, so two opposite margins take at most 80 % of a screen. NaN
  // needs care of its own: its comparisons are all false, so an ordinary clamp would pass it on.
  const Case cases[] = {
      {15, 0.15},
      {55, 0.4},
      {-3, 0},
      {0, 0},
      {40, 0.4},
      {12.5, 0.125},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0.4},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(padding_fraction(c.percent), c.fraction) << c.percent;
}

TEST(FramingGeometry, PaddedAreaKeepsAtLeastFiftyPointsEachWay) {
  struct Case {
    Rect screen;
    double ph, pv;
    Rect area;
  };
  // First row: 1440 * 0.15 = 216 on the left, 25 + 875 * 0.15 = 156.25 at the top, and 1440 - 2 *
  // 216 = 1008 wide. In the last row 20 x 12 would remain and is raised to 50 x 50; the origin
  // stays at (40, 24), so the area may reach past the screen.
  const Case cases[] = {
      {{0, 25, 1440, 875}, 0.15, 0.15, {216, 156.25, 1008, 612.5}},
      {{1920, 0, 1280, 1024}, 0, 0.4, {1920, 409.6, 1280, 204.8}},
      {{0, 0, 100, 60}, 0.4, 0.4, {40, 24, 50, 50}},
  };
  for (const Case& c : cases) {
    const Rect a = padded_area(c.screen, c.ph, c.pv);
    EXPECT_DOUBLE_EQ(a.x, c.area.x);
    EXPECT_DOUBLE_EQ(a.y, c.area.y);
    EXPECT_DOUBLE_EQ(a.width, c.area.width);
    EXPECT_DOUBLE_EQ(a.height, c.area.height);
  }
}

TEST(FramingGeometry, WindowGoesToTheScreenItOverlapsMost) {
  const std::vector<Rect> screens = {{0, 0, 1000, 800}, {1000, 0, 1000, 800}, {0, 800, 1000, 800}};
  struct Case {
    const char* name;
    Rect window;
    std::size_t screen;
  };
  // Overlap is measured by area. The second row covers 100 x 200 on the first screen and 200 x 200
  // on the second; the third covers 100 x 200 on both, and the tie goes to the lower index. Zero
  // overlap never wins, which leaves index 0 as the fallback.
  const Case cases[] = {
      {"inside the first", {100, 100, 300, 200}, 0},
      {"mostly on the second", {900, 100, 300, 200}, 1},
      {"equal halves: the earlier screen", {900, 100, 200, 200}, 0},
      {"mostly below", {100, 700, 300, 400}, 2},
      {"off every screen: the first", {5000, 5000, 100, 100}, 0},
      {"touching an edge only counts nothing", {1000, 100, 0, 100}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_screen(screens, c.window), c.screen) << c.name;
}

TEST(FramingGeometry, FitShrinksIntoThePaddedAreaAndMovesInside) {
  const std::vector<Rect> screens = {{0, 0, 1440, 875}, {1440, 0, 1000, 1000}};
  struct Case {
    const char* name;
    Rect window;
    Rect target;
    bool pos_changed, size_changed;
  };
  // The first screen's padded area ends at x = 1224 and y = 743.75, so the 400 x 300 window is
  // pulled back to 1224 - 400 = 824 and 743.75 - 300 = 443.75. A difference of one point raises no
  // flag, though the target still holds the exact value; three points do. Callers therefore have
  // to go by the flags, not by comparing the target with the window.
  const Case cases[] = {
      {"too big at the corner: exactly the padded area",
       {0, 0, 2000, 1200},
       {216, 131.25, 1008, 612.5},
       true,
       true},
      {"inside already", {300, 200, 400, 300}, {300, 200, 400, 300}, false, false},
      {"sticking out right and down: pulled back",
       {1000, 700, 400, 300},
       {824, 443.75, 400, 300},
       true,
       false},
      {"one point off both ways: left alone",
       {215, 130.25, 1009, 613.5},
       {216, 131.25, 1008, 612.5},
       false,
       false},
      {"three points off: moved", {213, 300, 400, 300}, {216, 300, 400, 300}, true, false},
      {"on the second screen", {1500, 10, 600, 600}, {1590, 150, 600, 600}, true, false},
  };
  for (const Case& c : cases) {
    const Fit fit = plan_fit(screens, c.window, 0.15, 0.15);
    EXPECT_EQ(fit.target, c.target) << c.name;
    EXPECT_EQ(fit.pos_changed, c.pos_changed) << c.name;
    EXPECT_EQ(fit.size_changed, c.size_changed) << c.name;
  }
}

TEST(FramingGeometry, SteppedWindowsShrinkToAWholeStepThatFits) {
  // A terminal: 6 x 13 cells, 2 + 2 pixels of padding, frame 4 wide and 24 high.
  const SizeSteps steps{{6, 13}, {4, 4}, {2, 2, 20, 4}};
  const std::vector<Rect> screens = {{0, 0, 1000, 1000}};
  struct Case {
    const char* name;
    Rect window;
    Size size;
  };
  // Adding the frame back gives the outer size: 796 + 4 = 800 and 771 + 24 = 795. Steps apply only
  // when shrinking: in the second row (400 - 24 - 4) / 13 is not whole, yet the height stays 400.
  const Case cases[] = {
      // Area 800 x 800: client 796 -> 4 + 132 * 6 = 796; 776 -> 4 + 59 * 13 = 771.
      {"shrinking lands on a step", {0, 0, 1200, 1200}, {800, 795}},
      {"fitting windows keep their size", {300, 300, 500, 400}, {500, 400}},
  };
  for (const Case& c : cases) {
    const Fit fit = plan_fit(screens, c.window, 0.1, 0.1, steps);
    const Size size{fit.target.width, fit.target.height};
    EXPECT_EQ(size, c.size) << c.name;
    // Rounding to a step must go down; rounding up would push the window over the area's far
    // edges.
    EXPECT_LE(fit.target.x + fit.target.width, fit.area.x + fit.area.width) << c.name;
    EXPECT_LE(fit.target.y + fit.target.height, fit.area.y + fit.area.height) << c.name;
  }
}

TEST(FramingGeometry, SkipRulesInOrder) {
  using platform::ForeignWindow;
  const std::set<std::uint32_t> on_screen = {1, 2};
  // Builds an ordinary window with number 1 and lets the row change just the property it is about.
  auto window = [](auto change) {
    ForeignWindow w;
    w.id = 1;
    change(w);
    return w;
  };
  struct Case {
    const char* name;
    ForeignWindow window;
    // Passed apart from the window's own id, so a row can say that the number is unknown by
    // leaving it empty.
    std::optional<std::uint32_t> wid;
    // A pointer lets rows share the two sets, which have to outlive the table.
    const std::set<std::uint32_t>* ids;
    std::optional<SkipReason> reason;
  };
  const std::set<std::uint32_t> none;
  // The screen check treats an empty set in two ways: a window with a known number is skipped,
  // while one without a number passes, as there is nothing to hold against it.
  const Case cases[] = {
      {"ordinary window on screen", window([](auto&) {}), 1, &on_screen, std::nullopt},
      {"known number not on screen", window([](auto&) {}), 7, &on_screen,
       SkipReason::NotInCurrentSpace},
      {"known number while nothing is known on screen", window([](auto&) {}), 1, &none,
       SkipReason::NotInCurrentSpace},
      {"unknown number passes only when nothing is known", window([](auto&) {}), std::nullopt,
       &none, std::nullopt},
      {"unknown number with a known screen set", window([](auto&) {}), std::nullopt, &on_screen,
       SkipReason::NotInCurrentSpace},
      {"minimized", window([](auto& w) { w.minimized = true; }), 1, &on_screen,
       SkipReason::MinimizedOrFullscreen},
      {"full screen", window([](auto& w) { w.fullscreen = true; }), 1, &on_screen,
       SkipReason::MinimizedOrFullscreen},
      {"dialog", window([](auto& w) { w.standard = false; }), 1, &on_screen,
       SkipReason::NonStandardSubrole},
      {"minimized dialog: minimized first", window([](auto& w) {
         // Both reasons apply here, so the result shows which rule is asked first.
         w.standard = false;
         w.minimized = true;
       }),
       1, &on_screen, SkipReason::MinimizedOrFullscreen},
      {"cannot move", window([](auto& w) { w.movable = false; }), 1, &on_screen,
       SkipReason::NotSettable},
      {"cannot resize", window([](auto& w) { w.resizable = false; }), 1, &on_screen,
       SkipReason::NotSettable},
      {"maximized windows are framed", window([](auto& w) { w.maximized = true; }), 1, &on_screen,
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(skip_reason(c.window, c.wid, *c.ids), c.reason) << c.name;
}

TEST(FramingGeometry, OnScreenNumbersAreThoseOfTheCurrentDesktopOrAll) {
  platform::ForeignWindowList list;
  list.current_desktop = 1;
  auto add = [&](std::uint32_t id, std::optional<int> desktop) {
    platform::ForeignWindow w;
    w.id = id;
    w.desktop = desktop;
    list.windows.push_back(w);
  };
  // Number 10 is on the current desktop and 12 has no desktop, which counts as being on all of
  // them. Number 11 is elsewhere, and 0 is dropped although its desktop matches.
  add(10, 1);
  add(11, 0);
  add(12, std::nullopt);
  add(0, 1);  // no number
  EXPECT_EQ(on_screen_window_numbers(list), (std::set<std::uint32_t>{10, 12}));
}

}  // namespace
}  // namespace nolu::window_framing
