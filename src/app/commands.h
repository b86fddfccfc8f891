#pragma once
// The program's own commands: one table of names, argument keys and where
// each runs; feature modules provide the handlers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "shell/shell.h"

namespace nolu::commands {

// Main: inside the dispatch call, on the main thread. Task: on a worker
// thread; the page's call is answered when the handler returns.
enum class Runs { Main, Task };
enum class ArgType { String, Number, Bool };

struct ArgSpec {
  std::string_view key;  // camelCase, as the pages send it
  ArgType type;
  bool optional = false;
};

struct CommandSpec {
  std::string_view name;
  Runs runs;
  std::vector<ArgSpec> args;  // read in this order; the first failure decides
};

// Arguments of one request, already checked against the command's specs.
class Args {
 public:
  Args(std::string command, Json values) : command_(std::move(command)), values_(std::move(values)) {}
  const std::string& command() const { return command_; }
  std::string str(std::string_view key) const;
  double num(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<std::string> opt_str(std::string_view key) const;
  // "windowLabel", or "wallpaper" when absent or null.
  std::string window_label() const;

 private:
  std::string command_;
  Json values_;
};

// Returns the command's JSON result (null for none) or its error text.
using Handler = std::function<Result<Json>(Shell& shell, const Args& args)>;
// A Main command that may answer after it has returned: reply is called
// exactly once, on the main thread.
using DeferredHandler = std::function<void(Shell& shell, const Args& args, Reply reply)>;

// The complete table, in its fixed order.
const std::vector<CommandSpec>& command_table();

class CommandRegistry {
 public:
  CommandRegistry();
  ~CommandRegistry();
  // name must be in the table; a command nobody provides answers
  // "<name> is not available in this build".
  void provide(std::string_view name, Handler handler);
  // The same for a Main command that answers through reply, maybe later.
  void provide_deferred(std::string_view name, DeferredHandler handler);

  // false when name is not in the table (the caller answers
  // "Command <name> not found"); otherwise the request is answered exactly
  // once, now (Main) or later from a worker (Task).
  bool dispatch(Shell& shell, Invocation invocation, Reply reply);

  // Runs the queued tasks to their end and stops the workers; a later task
  // request is answered with an error. Call before the shell goes away.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nolu::commands
