// The native commands of the wallpaper, overlay and bypass-hint windows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app_fixture.h"
#include "platform/fake/media_fake.h"
#include "platform/window.h"
#include "window_natives/window_commands.h"
#include "window_natives/window_helpers.h"

namespace nolu::window_natives {
namespace {

using platform::fake::FakeMediaBackend;

// ASSERT_FALSE returns only from this helper, so the calling test goes on after a failure here. It
// also keeps error() from being read on a result that succeeded.
void expect_error(const Result<Json>& r, const std::string& text) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), text);
}

TEST(WallpaperWindow, AlphaIsLimitedToTheUnitRange) {
  test::AppWorld world;
  // Both commands run through the same table. Asked values below 0 end at 0 and those above 1 end
  // at 1, so -0.3 gives 0.0 and 1.8 gives 1.0, while 0.5 passes unchanged.
  const struct {
    double asked;
    double set;
  } cases[] = {{-0.3, 0.0}, {1.8, 1.0}, {0.5, 0.5}};
  for (const auto& c : cases) {
    ASSERT_TRUE(set_wallpaper_alpha(world.shell, c.asked).ok());
    EXPECT_EQ(world.window("wallpaper").alpha(), c.set) << c.asked;
    ASSERT_TRUE(set_overlay_alpha(world.shell, c.asked).ok());
    EXPECT_EQ(world.window("overlay").alpha(), c.set) << c.asked;
  }
}

TEST(WallpaperWindow, TransparentMeansAClearPageAndAlphaJustBelowOne) {
  test::AppWorld world;
  auto media = std::make_unique<FakeMediaBackend>(world.platform.loop());
  // The reference has to be taken before the move: afterwards the pointer is empty, while the
  // services own the fake and keep it alive for the checks below.
  FakeMediaBackend& fake = *media;
  world.platform.services().media = std::move(media);
  // Starting from fully opaque means the 0.999 read below can only come from the command.
  ASSERT_TRUE(world.window("wallpaper").set_alpha(1.0).ok());
  EXPECT_TRUE(make_wallpaper_transparent(world.shell).value().is_null());
  EXPECT_EQ(world.window("wallpaper").alpha(), 0.999);
  EXPECT_TRUE(fake.page_transparent(world.window("wallpaper")));
}

TEST(WallpaperWindow, ABlankPageIsPassedToTheVideoUnderIt) {
  test::AppWorld world;
  // Without video there is nothing to spare, and nothing fails.
  EXPECT_TRUE(set_wallpaper_page_blank(world.shell, true).value().is_null());

  auto media = std::make_unique<FakeMediaBackend>(world.platform.loop());
  FakeMediaBackend& fake = *media;
  world.platform.services().media = std::move(media);
  EXPECT_TRUE(set_wallpaper_page_blank(world.shell, true).value().is_null());
  EXPECT_TRUE(fake.page_blank(world.window("wallpaper")));
  // The overlay belongs to the same fake, so this shows that the blank flag is kept for the
  // wallpaper alone.
  EXPECT_FALSE(fake.page_blank(world.window("overlay")));
  EXPECT_TRUE(set_wallpaper_page_blank(world.shell, false).value().is_null());
  EXPECT_FALSE(fake.page_blank(world.window("wallpaper")));
}

TEST(WallpaperWindow, RaisedToTheDesktopLevelAndOnEveryWorkspace) {
  test::AppWorld world;
  ASSERT_TRUE(raise_wallpaper_level(world.shell).ok());
  EXPECT_EQ(world.window("wallpaper").level(), platform::kDesktopWindowLevel);

  // The last argument is the label of a window to focus once the wallpaper has its new behavior.
  ASSERT_TRUE(set_join_all_spaces(world.shell, true, std::string("main")).ok());
  EXPECT_EQ(world.window("wallpaper").collection_behavior(), native::kJoinedBehavior);
  EXPECT_TRUE(world.window("main").is_focused());
  // A focus label without a window is passed over.
  EXPECT_TRUE(set_join_all_spaces(world.shell, false, std::string("nowhere")).value().is_null());
  // The unknown label must not stop the main work: the behavior has still changed from joined to
  // not joined.
  EXPECT_EQ(world.window("wallpaper").collection_behavior(), native::kNotJoinedBehavior);
}

TEST(WallpaperWindow, WithoutTheWindowEveryCommandSaysSoAndFocusesNothing) {
  // Only "main" exists in this world, so each lookup of the wallpaper, overlay or bypass-hint
  // window fails.
  test::AppWorld world({"main"});
  expect_error(make_wallpaper_transparent(world.shell), "wallpaper window not found");
  expect_error(raise_wallpaper_level(world.shell), "wallpaper window not found");
  expect_error(set_wallpaper_alpha(world.shell, 0.5), "wallpaper window not found");
  expect_error(set_wallpaper_page_blank(world.shell, true), "wallpaper window not found");
  expect_error(set_join_all_spaces(world.shell, true, std::string("main")),
               "wallpaper window not found");
  // The join command above was asked to focus "main". A missing wallpaper has to end it before the
  // focus step, or a failed command would still move the focus.
  EXPECT_FALSE(world.window("main").is_focused());
  expect_error(set_overlay_alpha(world.shell, 0.5), "overlay window not found");
  expect_error(activate_overlay_key_window(world.shell), "overlay window not found");
  expect_error(set_overlay_ignore_cursor_events(world.shell, true), "overlay window not found");
  expect_error(raise_bypass_hint_window(world.shell), "bypass-hint window not found");
}

TEST(OverlayPresentation, EnteredTwiceThenLeftRestoresTheOptionsFromBefore) {
  test::AppWorld world;
  native::Application& app = *shared_application(world.shell).value();
  // A value other than zero is set first, so that restoring it can be told apart from clearing the
  // options.
  ASSERT_TRUE(app.set_presentation_options(0x2).ok());
  ASSERT_TRUE(enter_overlay_presentation(world.shell).ok());
  // Entering adds 0x4 to what was there: 0x2 | 0x4 = 0x6.
  EXPECT_EQ(app.presentation_options(), 0x6u);
  EXPECT_EQ(world.window("overlay").level(), 26);
  EXPECT_TRUE(world.window("overlay").is_fullscreen());
  // At the second entry the current options are already 0x6. Saving them again would lose the
  // original, so the saved value must stay 0x2.
  ASSERT_TRUE(enter_overlay_presentation(world.shell).ok());
  EXPECT_EQ(saved_presentation_options(world.shell), 0x2);

  ASSERT_TRUE(exit_overlay_presentation(world.shell).ok());
  EXPECT_EQ(app.presentation_options(), 0x2u);
  // Here -1 means that nothing is saved. Zero cannot serve for that, because it is a valid set of
  // options.
  EXPECT_EQ(saved_presentation_options(world.shell), -1);
  EXPECT_EQ(world.window("overlay").level(), platform::kNormalWindowLevel);

  // Left without having entered: no options at all.
  ASSERT_TRUE(exit_overlay_presentation(world.shell).ok());
  // With nothing saved, leaving clears the options to 0 and does not keep the 0x2 restored just
  // before.
  EXPECT_EQ(app.presentation_options(), 0u);
  EXPECT_FALSE(world.window("overlay").is_fullscreen());
}

TEST(OverlayPresentation, ALeaveThatFailsKeepsTheSavedOptions) {
  test::AppWorld world;
  ASSERT_TRUE(enter_overlay_presentation(world.shell).ok());
  // The failure is armed only after entering, since entering sets the level of the same window
  // too.
  world.window("overlay").fail("set_level", "the window manager said no");
  expect_error(exit_overlay_presentation(world.shell), "the window manager said no");
  // The saved 0 is still there, where -1 would mean it had been dropped. A later attempt to leave
  // can therefore still restore it.
  EXPECT_EQ(saved_presentation_options(world.shell), 0);
}

TEST(OverlayWindow, KeyWindowHintLevelAndClicksThrough) {
  test::AppWorld world;
  ASSERT_TRUE(activate_overlay_key_window(world.shell).ok());
  EXPECT_TRUE(world.window("overlay").is_focused());
  ASSERT_TRUE(raise_bypass_hint_window(world.shell).ok());
  // One above the level 26 that the overlay takes in its presentation, so the hint stays in front
  // of it.
  EXPECT_EQ(world.window("bypass-hint").level(), 27);
  // Setting comes before clearing, so the second pass proves a real change back and not just the
  // initial state.
  for (bool ignore : {true, false}) {
    ASSERT_TRUE(set_overlay_ignore_cursor_events(world.shell, ignore).ok());
    EXPECT_EQ(world.window("overlay").ignores_cursor_events(), ignore);
  }
}

}  // namespace
}  // namespace nolu::window_natives
