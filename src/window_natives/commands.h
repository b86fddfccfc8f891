#pragma once
// The native commands of the wallpaper, overlay and bypass-hint windows,
// provided to the program's dispatch.
namespace nolu::commands {
class CommandRegistry;
}

namespace nolu::window_natives {

// make_wallpaper_transparent, raise_wallpaper_level, set_wallpaper_alpha,
// set_join_all_spaces, set_wallpaper_page_blank and the overlay and bypass-hint window commands.
void provide_window_commands(commands::CommandRegistry& registry);

}  // namespace nolu::window_natives
