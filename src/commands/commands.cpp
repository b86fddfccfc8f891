/*
 * Checks command requests against the declared table and runs their handlers. dispatch finds the
 * command's spec, then takes one of three routes: a deferred handler that answers through a
 * callback, a handler run on the main thread while dispatch waits, or a task for the worker pool.
 * On each route read_args checks the arguments before the handler sees them, and a std::exception
 * from the handler becomes the error reply. Handlers are registered by name beforehand, and
 * shutdown must come before the shell goes away, because queued tasks refer to it.
 */
#include "commands/commands.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "commands/worker_pool.h"
#include "common/main_thread.h"
#include "platform/window_labels.h"

namespace nolu::commands {
namespace {

const char* expected(ArgType type) {
  switch (type) {
    case ArgType::String: return "a string";
    case ArgType::Number: return "a number";
    case ArgType::Bool: return "a boolean";
  }
  return "a value";
}

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::String: return value.is_string();
    case ArgType::Number: return value.is_number();
    case ArgType::Bool: return value.is_boolean();
  }
  return false;
}

// Checks the request's arguments in the table's order; the first failure decides.
Result<Args> read_args(const CommandSpec& spec, const Json& request) {
  const std::string name(spec.name);
  Json values = Json::object();
  for (const ArgSpec& arg : spec.args) {
    const std::string key(arg.key);
    // A request that is not an object counts as having no keys, so a command whose arguments are
    // all optional still accepts it.
    const auto it = request.is_object() ? request.find(key) : request.end();
    const bool absent = it == request.end();
    // A null optional argument is left out just like an absent one, so opt_str sees a single case.
    // A null required argument goes on to the type check and fails there.
    if (arg.optional && (absent || it->is_null())) continue;
    if (absent) return make_error("command " + name + " missing required key " + key);
    if (!has_type(*it, arg.type))
      return make_error("invalid args `" + key + "` for command `" + name +
                        "`: invalid type: " + it->type_name() + ", expected " + expected(arg.type));
    // Numbers are stored as double whatever their JSON form, so 5 becomes 5.0. Keys the spec does
    // not declare are not copied, and handlers never see them.
    values[key] = arg.type == ArgType::Number ? Json(it->get<double>()) : *it;
  }
  return Args(name, std::move(values));
}

}  // namespace

// ---- Args

std::string Args::str(std::string_view key) const {
  // at throws when an optional argument was left out, and the handler's caller turns that into the
  // command's error. Use opt_str for optional strings.
  return values_.at(std::string(key)).get<std::string>();
}

double Args::num(std::string_view key) const { return values_.at(std::string(key)).get<double>(); }

bool Args::boolean(std::string_view key) const { return values_.at(std::string(key)).get<bool>(); }

std::optional<std::string> Args::opt_str(std::string_view key) const {
  const auto it = values_.find(std::string(key));
  if (it == values_.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

std::string Args::window_label() const {
  return opt_str("windowLabel").value_or(platform::kWallpaperWindow);
}

// ---- Table

const std::vector<CommandSpec>& command_table() { return contract::declared().commands; }

// ---- Registry

struct CommandRegistry::Impl {
  std::mutex mutex;  // guards handlers
  // The transparent std::less<> lets both maps be searched by string_view without building a
  // string. The mutex is held around each access to deferred as well.
  std::map<std::string, Handler, std::less<>> handlers;
  std::map<std::string, DeferredHandler, std::less<>> deferred;
  WorkerPool pool;
};

CommandRegistry::CommandRegistry() : impl_(std::make_unique<Impl>()) {}

CommandRegistry::~CommandRegistry() { shutdown(); }

// An unknown name, an empty handler or a repeated name throws std::invalid_argument. On a repeat,
// emplace leaves the first handler in place.
void CommandRegistry::provide(std::string_view name, Handler handler) {
  bool known = false;
  for (const CommandSpec& spec : command_table()) known = known || spec.name == name;
  if (!known) throw std::invalid_argument("no command " + std::string(name) + " in the table");
  if (!handler) throw std::invalid_argument("empty handler for " + std::string(name));
  std::lock_guard lock(impl_->mutex);
  if (!impl_->handlers.emplace(std::string(name), std::move(handler)).second)
    throw std::invalid_argument("command " + std::string(name) + " provided twice");
}

void CommandRegistry::provide_deferred(std::string_view name, DeferredHandler handler) {
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& s : command_table())
    if (s.name == name) spec = &s;
  // Only Main commands may defer, because dispatch calls a deferred handler directly on its own
  // thread and never passes it to the pool.
  if (!spec || spec->runs != Runs::Main)
    throw std::invalid_argument("no main-thread command " + std::string(name) + " in the table");
  if (!handler) throw std::invalid_argument("empty handler for " + std::string(name));
  std::lock_guard lock(impl_->mutex);
  if (impl_->handlers.count(name) ||
      !impl_->deferred.emplace(std::string(name), std::move(handler)).second)
    throw std::invalid_argument("command " + std::string(name) + " provided twice");
}

// The handlers stay registered: Main commands are still answered afterwards, and only pool tasks
// are refused.
void CommandRegistry::shutdown() { impl_->pool.shutdown(); }

bool CommandRegistry::provides(std::string_view name) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->handlers.count(name) > 0 || impl_->deferred.count(name) > 0;
}

namespace {

// Reads the arguments and runs the handler; an exception is the error text.
Result<Json> run_command(shell::Shell& shell, const CommandSpec& spec, const Handler& handler,
                         const Json& request) {
  // Arguments are checked before the handler's presence, so a malformed request for a command
  // nobody provides reports the argument error.
  auto args = read_args(spec, request);
  if (!args) return Error{args.error()};
  if (!handler) return make_error(std::string(spec.name) + " is not available in this build");
  try {
    return handler(shell, *args);
  } catch (const std::exception& e) {
    return make_error(e.what());
  }
}

}  // namespace

bool CommandRegistry::dispatch(shell::Shell& shell, shell::Invocation invocation,
                               shell::Reply reply) {
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& s : command_table())
    if (s.name == invocation.command) spec = &s;
  // reply has not been touched at this point, which leaves the answer to the caller.
  if (!spec) return false;

  // Copied under the lock and run after its release, so a slow handler does not hold up other
  // requests. It stays empty when nobody provided one, which run_command reports.
  Handler handler;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->handlers.find(invocation.command);
    if (it != impl_->handlers.end()) handler = it->second;
  }

  DeferredHandler later;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->deferred.find(invocation.command);
    if (it != impl_->deferred.end()) later = it->second;
  }
  if (later) {
    auto args = read_args(*spec, invocation.args);
    if (!args) {
      reply(Error{args.error()});
      return true;
    }
    // The flag is shared because copies of once may outlive this call. The first answer sets it
    // and later ones are dropped. It is a plain bool, so it depends on the rule that deferred
    // replies come on the main thread.
    auto answered = std::make_shared<bool>(false);
    shell::Reply once = [answered, reply](Result<Json> result) {
      if (std::exchange(*answered, true)) return;
      reply(std::move(result));
    };
    try {
      later(shell, *args, once);
    } catch (const std::exception& e) {
      // Has no effect if the handler had already answered before it threw.
      once(make_error(e.what()));
    }
    return true;
  }

  if (spec->runs == Runs::Main) {
    // The lambda may capture locals by reference because this call waits for the result before
    // replying.
    reply(run_on_main_sync(shell.platform().loop(),
                           [&] { return run_command(shell, *spec, handler, invocation.args); }));
    return true;
  }

  // The task can run after dispatch has returned, so it owns the handler, the arguments and a copy
  // of reply. spec points into the declared table, but shell is only a reference and must outlive
  // the task. The reply is made from the worker thread.
  auto task = [&shell, spec, handler = std::move(handler), args = std::move(invocation.args),
               reply]() { reply(run_command(shell, *spec, handler, args)); };
  // A refused task is dropped unrun, so this is the request's only answer. invocation.command is
  // still intact, as only args was moved out.
  if (!impl_->pool.submit(std::move(task)))
    reply(make_error(invocation.command + " cannot run: the application is shutting down"));
  return true;
}

}  // namespace nolu::commands
