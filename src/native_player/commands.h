#pragma once
// The native player's commands and the native commands of the wallpaper,
// overlay and bypass-hint windows, provided to the program's dispatch.
namespace nolu::commands {
class CommandRegistry;
}

namespace nolu {

// The thirteen native_player_* commands.
void provide_player_commands(commands::CommandRegistry& registry);

// make_wallpaper_transparent, raise_wallpaper_level, set_wallpaper_alpha,
// set_join_all_spaces and the overlay and bypass-hint window commands.
void provide_player_window_commands(commands::CommandRegistry& registry);

}  // namespace nolu
