/*
 * Checks how plan_desktop_stacking picks a mode and a sibling window from the other windows, the
 * screen and whether it is composited. Each row builds its windows with desktop(), and an expected
 * plan of {} stands for the default one, where no window qualifies.
 */
#include <gtest/gtest.h>

#include "platform/desktop_placement.h"

namespace nolu::platform {
namespace {

const Rect kScreen{0, 0, 1920, 1080};

// Yields a window that counts as a desktop; a test clears mapped or desktop_type afterwards to
// make one that does not.
DesktopCandidate desktop(std::uint64_t id, bool argb = false, Rect frame = kScreen) {
  return {id, true, true, frame, argb};
}

TEST(DesktopStacking, PlansAgainstTheDesktopProgramsWindow) {
  DesktopCandidate unmapped = desktop(5, true);
  unmapped.mapped = false;
  DesktopCandidate normal = desktop(6);
  normal.desktop_type = false;
  struct Case {
    const char* what;
    std::vector<DesktopCandidate> others;
    bool composited;
    StackingPlan plan;
  };
  // Windows are listed bottom first, so of ids 1 and 2 the plan names 2. The frame starting at y
  // 27 reaches the bottom edge (27 + 1053 = 1080) but misses the top 27 rows, so it does not cover
  // the screen.
  const Case cases[] = {
      {"no other window", {}, true, {}},
      {"an opaque desktop window", {desktop(1)}, true, {IconsStacking::OverIcons, 1}},
      {"a see-through one on a composited screen",
       {desktop(1, true)},
       true,
       {IconsStacking::BelowIcons, 1}},
      {"a see-through one without a compositor shows black",
       {desktop(1, true)},
       false,
       {IconsStacking::OverIcons, 1}},
      {"the topmost of two", {desktop(1), desktop(2, true)}, true, {IconsStacking::BelowIcons, 2}},
      {"an unmapped one does not count",
       {desktop(1), unmapped},
       true,
       {IconsStacking::OverIcons, 1}},
      {"a full-screen normal window is no desktop", {normal}, true, {}},
      {"one that leaves part of the screen out",
       {desktop(1, false, {0, 27, 1920, 1053})},
       true,
       {}},
      {"one larger than the screen (two monitors)",
       {desktop(1, false, {0, 0, 3840, 1080})},
       true,
       {IconsStacking::OverIcons, 1}},
  };
  for (const Case& c : cases) {
    const StackingPlan plan = plan_desktop_stacking(c.others, kScreen, c.composited);
    EXPECT_EQ(plan.mode, c.plan.mode) << c.what;
    EXPECT_EQ(plan.sibling, c.plan.sibling) << c.what;
  }
}

}  // namespace
}  // namespace nolu::platform
