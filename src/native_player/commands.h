#pragma once
// The native player's commands, provided to the program's dispatch.
namespace nolu::commands {
class CommandRegistry;
}

namespace nolu::native_player {

// The thirteen native_player_* commands.
void provide_player_commands(commands::CommandRegistry& registry);

}  // namespace nolu::native_player
