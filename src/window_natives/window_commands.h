#pragma once
// Native commands of the windows that show video: the wallpaper (made
// transparent, kept at desktop level, on every workspace) and the overlay
// with its bypass hint (presented above everything, letting clicks through
// when asked). Main thread; each answers null or an error text.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "shell/shell.h"

namespace nolu::window_natives {

Result<Json> make_wallpaper_transparent(shell::Shell& shell);
Result<Json> raise_wallpaper_level(shell::Shell& shell);
Result<Json> set_wallpaper_alpha(shell::Shell& shell, double alpha);
Result<Json> set_join_all_spaces(shell::Shell& shell, bool join,
                                 const std::optional<std::string>& restore_focus_to);
// The wallpaper page draws nothing (no YouTube picture, nothing fading), or
// draws again: while it draws nothing, the video under it is painted without
// the page composited over each picture.
Result<Json> set_wallpaper_page_blank(shell::Shell& shell, bool blank);

Result<Json> enter_overlay_presentation(shell::Shell& shell);
Result<Json> exit_overlay_presentation(shell::Shell& shell);
Result<Json> set_overlay_alpha(shell::Shell& shell, double alpha);
Result<Json> activate_overlay_key_window(shell::Shell& shell);
Result<Json> raise_bypass_hint_window(shell::Shell& shell);
Result<Json> set_overlay_ignore_cursor_events(shell::Shell& shell, bool ignore);

// The presentation options from before the overlay presentation began, or
// -1 outside one.
std::int64_t saved_presentation_options(shell::Shell& shell);

}  // namespace nolu::window_natives
