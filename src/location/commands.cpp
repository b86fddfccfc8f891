/*
 * Registers get_location as a deferred command that passes the platform's main loop and location
 * service to query_location, which takes over the reply and answers it later or at once.
 */
#include "location/commands.h"

#include "location/location.h"

namespace nolu::location {

void provide_location_commands(commands::CommandRegistry& registry) {
  registry.provide_deferred(
      "get_location", [](shell::Shell& shell, const commands::Args&, shell::Reply reply) {
        platform::Platform& platform = shell.platform();
        location::query_location(platform.loop(), platform.services().location.get(),
                                 location::kLocationWait, std::move(reply));
      });
}

}  // namespace nolu::location
