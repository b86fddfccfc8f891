#pragma once
// The program's own commands: the declared table of names, argument keys and
// where each runs; feature modules provide the handlers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/contract.h"
#include "common/json.h"
#include "common/result.h"
#include "shell/shell.h"

namespace nolu::commands {

using contract::ArgSpec;
using contract::ArgType;
using contract::CommandSpec;
using contract::Runs;

// Arguments of one request, already checked against the command's specs.
class Args {
 public:
  Args(std::string command, Json values)
      : command_(std::move(command)), values_(std::move(values)) {}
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
using Handler = std::function<Result<Json>(shell::Shell& shell, const Args& args)>;
// A Main command that may answer after it has returned: reply is called
// exactly once, on the main thread.
using DeferredHandler =
    std::function<void(shell::Shell& shell, const Args& args, shell::Reply reply)>;

// The declared table, in its fixed order.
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
  bool dispatch(shell::Shell& shell, shell::Invocation invocation, shell::Reply reply);

  // Runs the queued tasks to their end and stops the workers; a later task
  // request is answered with an error. Call before the shell goes away.
  void shutdown();

  // Whether name has a handler (so a declared command is really answered).
  bool provides(std::string_view name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nolu::commands
