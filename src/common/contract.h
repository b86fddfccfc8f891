#pragma once
// The commands and events the pages and the native side share, read from the
// contract compiled into the program. Registries check names against it, so
// neither side can answer or call a name the other does not know.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace nolu::contract {

// Main: inside the dispatch call, on the main thread. Task: on a worker
// thread; the page's call is answered when the handler returns.
enum class Runs { Main, Task };
enum class ArgType { String, Number, Bool };

struct ArgSpec {
  std::string key;  // camelCase, as the pages send it
  ArgType type;
  bool optional = false;
};

// A program command (called by its bare name).
struct CommandSpec {
  std::string name;
  Runs runs;
  std::vector<ArgSpec> args;  // read in this order; the first failure decides
};

struct Contract {
  std::vector<CommandSpec> commands;
  std::vector<std::string> plugin_commands;  // "<plugin>|<op>"
  std::vector<std::string> events;
};

// Reads a contract's JSON text; the error names the first bad entry.
Result<Contract> parse(std::string_view json_text);

// The program's own contract (parsed once; a bad one is a build fault).
const Contract& declared();

bool declares_command(std::string_view name);
bool declares_plugin_command(std::string_view id);
bool declares_event(std::string_view name);

}  // namespace nolu::contract
