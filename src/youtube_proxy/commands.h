#pragma once
// get_youtube_proxy_origin (Main): starts the local embed-page server on
// first use and answers its origin.
#include <string>

#include "commands/commands.h"
#include "common/result.h"
#include "shell/configuration.h"

namespace nolu::youtube_proxy {

void provide_youtube_proxy_commands(commands::CommandRegistry& registry);

// The process-wide server's origin; the first successful call starts it and
// every later call answers the same text. A failed start stores nothing.
Result<std::string> youtube_proxy_origin(const shell::Deployment& deployment);

}  // namespace nolu::youtube_proxy
