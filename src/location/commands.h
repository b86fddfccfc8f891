#pragma once
// The location module's program command: get_location.
#include "commands/commands.h"

namespace nolu::location {

void provide_location_commands(commands::CommandRegistry& registry);

}  // namespace nolu::location
