#pragma once
// The program's entry sequence: panic hook, HTTP client, plugins, managed
// state, configuration (on its own 8 MiB thread), dispatch and setup step,
// then the event loop.
#include <string>
#include <vector>

#include "commands/commands.h"
#include "common/result.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace nolu::app {

struct LaunchOptions {
  bool auto_launch = false;  // started by the login item
  bool automation = false;   // WebDriver may drive the web views
  std::vector<std::string> args;
};
LaunchOptions parse_launch_options(int argc, char** argv);

// Runs the whole start-up on platform and then its loop. Returns the exit
// code of the loop, or 1 when the application cannot be built (after one
// "[nolu]" line on stderr). Panics end the process.
int run(platform::Platform& platform, const LaunchOptions& options);

// The setup step, run once the windows exist (all hidden).
Status setup_app(shell::Shell& shell, const LaunchOptions& options);

// Program-command dispatch entry point.
void invoke_handler(shell::Shell& shell, shell::Invocation invocation, shell::Reply reply);

// Adds every plugin to shell, in the order the program relies on.
void register_plugins(shell::Shell& shell);

// Hands every module's command handlers to registry.
void provide_commands(commands::CommandRegistry& registry);

}  // namespace nolu::app
