/*
 * Answers the page's "process" calls by ending or relaunching the program through the platform
 * object. The two ops reply at different moments: exit before it acts, restart after, because
 * relaunch returns a status that the page should see.
 */
#include <limits>

#include "shell/plugins/args.h"
#include "shell/plugins/plugins.h"
#include "shell/shell.h"

namespace nolu::shell {
namespace {

using namespace plugin_args;

constexpr std::string_view kName = "process";

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }

  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    auto& platform = ctx.shell.platform();
    if (op == "exit") {
      auto code = optional_int_arg(ctx.args, "code", command_name(kName, op));
      if (!code) return reply(Error{code.error()});
      // A missing code means 0.
      const std::int64_t value = code->value_or(0);
      // Checked while still 64 bits wide, since the cast to int below would change a larger value:
      // 2147483647 passes, 2147483648 is refused.
      if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return reply(make_error("exit code " + std::to_string(value) + " is out of range"));
      // Answer first: the page may still be told before the process goes.
      reply(Json());
      platform.exit_process(static_cast<int>(value));
      return;
    }
    if (op == "restart") {
      Status status = platform.relaunch();
      if (!status) return reply(Error{status.error()});
      return reply(Json());
    }
    reply(unknown_command(kName, op));
  }
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace nolu::shell
