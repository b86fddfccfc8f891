/*
 * Registers one command that asks the platform's power service on each call and returns the
 * source's text as JSON.
 */
#include "power/commands.h"

#include "power/power_monitor.h"

namespace nolu::power {

void provide_power_commands(commands::CommandRegistry& registry) {
  registry.provide(
      "get_power_source", [](shell::Shell& shell, const commands::Args&) -> Result<Json> {
        return Json(
            power::to_text(power::read_power_source(shell.platform().services().power.get())));
      });
}

}  // namespace nolu::power
