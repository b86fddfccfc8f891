/*
 * Lets a page query, set or flip whether a labelled window sits at desktop level. Each call runs
 * to its end in one pass: the op and its arguments are checked first, then the platform service
 * and the window are looked up, and the placement changes last, so a call that fails a check has
 * changed nothing.
 */
#include "shell/plugins/underlay.h"

#include <string>

#include "platform/desktop_placement.h"
#include "shell/plugins/args.h"
#include "shell/shell.h"

namespace nolu::shell {
namespace {

using namespace plugin_args;

constexpr std::string_view kName = "underlay";

class UnderlayPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }

  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    reply(run(op, ctx));
  }

 private:
  static Result<Json> run(std::string_view op, const CallContext& ctx) {
    const std::string cmd = command_name(kName, op);
    if (op != "is_underlay" && op != "set_underlay" && op != "toggle_underlay")
      return unknown_command(kName, op);
    auto label = string_arg(ctx.args, "label", cmd);
    if (!label) return Error{label.error()};
    bool wanted = false;
    if (op == "set_underlay") {
      auto value = bool_arg(ctx.args, "value", cmd);
      if (!value) return Error{value.error()};
      wanted = *value;
    }
    // Null where the platform offers no such service, which the page learns as an error.
    platform::DesktopPlacement* service = ctx.shell.platform().services().desktop_placement.get();
    if (!service) return make_error("desktop placement is not available on this system");
    platform::Window* window = ctx.shell.window(*label);
    if (!window) return make_error(*label + " window not found");

    if (op == "is_underlay") return Json(service->is_desktop_level(*window));
    // Flips the state the service reports now, not a remembered one: a window at desktop level
    // gives false, which is then both applied and returned.
    if (op == "toggle_underlay") wanted = !service->is_desktop_level(*window);
    Status status = service->set_desktop_level(*window, wanted);
    if (!status) return Error{status.error()};
    if (op == "toggle_underlay") return Json(wanted);
    return Json();
  }
};

}  // namespace

std::unique_ptr<Plugin> make_underlay_plugin() { return std::make_unique<UnderlayPlugin>(); }

}  // namespace nolu::shell
