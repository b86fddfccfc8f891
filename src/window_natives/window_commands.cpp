/*
 * Carries out the wallpaper, overlay and bypass-hint commands. Most bodies run through on_main,
 * which moves them to the main thread and hands back their result, and change windows through the
 * label-based helpers. Entering the overlay presentation saves the application's presentation
 * options in shell state, and leaving it puts them back, so the two belong together.
 * set_join_all_spaces differs: it checks the window first, then applies the change without waiting
 * when called from another thread.
 */
#include "window_natives/window_commands.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "common/main_thread.h"
#include "platform/media.h"
#include "platform/platform.h"
#include "platform/window_labels.h"
#include "window_natives/window_helpers.h"

namespace nolu::window_natives {
namespace {

// Keys as level_for_key reads them, not levels; the two constants after them are levels and go
// straight to set_window_level.
constexpr std::int32_t kDesktopLevelKey = 2;
constexpr std::int32_t kNormalLevelKey = 4;
constexpr std::int64_t kOverlayLevel = 26;     // above status windows
constexpr std::int64_t kBypassHintLevel = 27;  // above the overlay
// One bit, ORed into the current options so that the others stay set.
constexpr std::uint64_t kAutoHideMenuBar = 4;
constexpr double kTransparentAlpha = 0.999;

// The presentation options saved while the overlay is presented; -1 outside.
struct SavedPresentation {
  // Atomic because saved_presentation_options reads it without going to the main thread, where
  // enter and exit write it.
  std::atomic<std::int64_t> word{-1};
};

// Created on first use. The shell's copy of the pointer keeps the object alive after s goes out of
// scope, so the reference holds only as long as the shell manages it.
SavedPresentation& saved(shell::Shell& shell) {
  std::shared_ptr<SavedPresentation> s = shell.state<SavedPresentation>();
  if (!s) {
    s = std::make_shared<SavedPresentation>();
    shell.manage(s);
  }
  return *s;
}

// Gives 1.0 for 1.7 and 0.0 for -0.2. NaN also gives 0.0, since NaN > 0 is false; std::min alone
// would not catch it.
double clamp_alpha(double alpha) { return alpha > 0 ? std::min(alpha, 1.0) : 0.0; }

// Runs body on the main thread and answers its result.
template <class F>
Result<Json> on_main(shell::Shell& shell, F&& body) {
  // Two results are nested: the outer one tells whether body could be run at all, the inner one is
  // what body answered. Both failures reach the caller as a plain error.
  Result<Result<Json>> ran = run_on_main_thread(shell.platform().loop(), std::forward<F>(body));
  if (!ran) return make_error(ran.error());
  return std::move(ran.value());
}

}  // namespace

Result<Json> make_wallpaper_transparent(shell::Shell& shell) {
  return on_main(shell, [&shell]() -> Result<Json> {
    platform::Window* window = shell.window(platform::kWallpaperWindow);
    if (!window) return make_error("wallpaper window not found");
    // The window turns black behind a page that no longer paints its
    // background: the video layers beneath show through it.
    if (platform::MediaBackend* media = shell.platform().services().media.get())
      (void)media->make_page_transparent(*window);
    // Reached without a media backend too, and after a failed make_page_transparent, whose result
    // is dropped: only the alpha change decides the answer.
    return null_or_error(set_window_alpha(shell, platform::kWallpaperWindow, kTransparentAlpha));
  });
}

Result<Json> raise_wallpaper_level(shell::Shell& shell) {
  return on_main(shell, [&shell]() -> Result<Json> {
    return null_or_error(
        set_window_level_for_key(shell, platform::kWallpaperWindow, kDesktopLevelKey));
  });
}

Result<Json> set_wallpaper_alpha(shell::Shell& shell, double alpha) {
  return on_main(shell, [&shell, alpha]() -> Result<Json> {
    return null_or_error(set_window_alpha(shell, platform::kWallpaperWindow, clamp_alpha(alpha)));
  });
}

Result<Json> set_wallpaper_page_blank(shell::Shell& shell, bool blank) {
  return on_main(shell, [&shell, blank]() -> Result<Json> {
    platform::Window* window = shell.window(platform::kWallpaperWindow);
    if (!window) return make_error("wallpaper window not found");
    platform::MediaBackend* media = shell.platform().services().media.get();
    if (!media) return Json();  // no video under the page: nothing to spare
    return null_or_error(media->set_page_blank(*window, blank));
  });
}

Result<Json> set_join_all_spaces(shell::Shell& shell, bool join,
                                 const std::optional<std::string>& restore_focus_to) {
  // The first of two steps: a missing window is reported here, while the caller still waits,
  // because the second step may run after the answer is given.
  Result<Json> checked = on_main(shell, [&shell]() -> Result<Json> {
    if (!shell.window(platform::kWallpaperWindow)) return make_error("wallpaper window not found");
    return Json();
  });
  if (!checked) return checked;
  // restore is a copy since a posted apply can outlive this call and its arguments. shell is held
  // by reference and must still exist when the loop runs apply.
  auto apply = [&shell, join, restore = restore_focus_to] {
    // Looked up again: the window may have closed between the check and a posted apply.
    platform::Window* window = shell.window(platform::kWallpaperWindow);
    if (!window) return;
    (void)set_collection_behavior(*window, join);
    if (!restore) return;
    // Giving focus back is a courtesy; the command has done its part.
    if (platform::Window* target = shell.window(*restore)) (void)target->focus();
  };
  platform::MainLoop& loop = shell.platform().loop();
  // Off the main thread the null answer means the change is queued, not done. A caller already on
  // the main thread gets it done before the return.
  if (loop.is_main_thread())
    apply();
  else
    loop.post(apply);
  return Json();
}

Result<Json> enter_overlay_presentation(shell::Shell& shell) {
  return on_main(shell, [&shell]() -> Result<Json> {
    // The level goes first, so a missing overlay ends the command before any option is saved or
    // changed.
    if (Status raised = set_window_level(shell, platform::kOverlayWindow, kOverlayLevel); !raised)
      return make_error(raised.error());
    Result<native::Application*> app = shared_application(shell);
    if (!app) return make_error(app.error());
    const std::uint64_t current = (*app)->presentation_options();
    // Entered twice: the options from before the first entry stay saved.
    std::int64_t expected = -1;
    // Stores only over -1. With options 0, the first entry saves 0 and sets 4; a second entry
    // reads 4, finds 0 in word and leaves it, so exit still restores 0.
    saved(shell).word.compare_exchange_strong(expected, static_cast<std::int64_t>(current));
    return null_or_error(set_presentation_options(shell, current | kAutoHideMenuBar));
  });
}

Result<Json> exit_overlay_presentation(shell::Shell& shell) {
  return on_main(shell, [&shell]() -> Result<Json> {
    if (Status lowered = set_window_level_for_key(shell, platform::kOverlayWindow, kNormalLevelKey);
        !lowered)
      return make_error(lowered.error());
    // Takes the saved word and marks the presentation as ended in one step. It comes after the
    // level change, so if that fails the word stays saved for another exit. Without an earlier
    // entry the options become 0.
    const std::int64_t before = saved(shell).word.exchange(-1);
    return null_or_error(
        set_presentation_options(shell, before == -1 ? 0 : static_cast<std::uint64_t>(before)));
  });
}

Result<Json> set_overlay_alpha(shell::Shell& shell, double alpha) {
  return on_main(shell, [&shell, alpha]() -> Result<Json> {
    return null_or_error(set_window_alpha(shell, platform::kOverlayWindow, clamp_alpha(alpha)));
  });
}

Result<Json> activate_overlay_key_window(shell::Shell& shell) {
  return on_main(shell, [&shell]() -> Result<Json> {
    platform::Window* overlay = shell.window(platform::kOverlayWindow);
    if (!overlay) return make_error("overlay window not found");
    Result<native::Application*> app = shared_application(shell);
    if (!app) return make_error(app.error());
    return null_or_error(overlay->focus());  // raised, activated, keyboard to its page
  });
}

Result<Json> raise_bypass_hint_window(shell::Shell& shell) {
  return on_main(shell, [&shell]() -> Result<Json> {
    return null_or_error(set_window_level(shell, platform::kBypassHintWindow, kBypassHintLevel));
  });
}

Result<Json> set_overlay_ignore_cursor_events(shell::Shell& shell, bool ignore) {
  platform::Window* overlay = shell.window(platform::kOverlayWindow);
  if (!overlay) return make_error("overlay window not found");
  return null_or_error(overlay->set_ignore_cursor_events(ignore));
}

// Creates the state if nothing has yet, and then answers its initial -1.
std::int64_t saved_presentation_options(shell::Shell& shell) { return saved(shell).word.load(); }

}  // namespace nolu::window_natives
