#pragma once
// The power module's program command: get_power_source.
#include "commands/commands.h"

namespace nolu::power {

void provide_power_commands(commands::CommandRegistry& registry);

}  // namespace nolu::power
