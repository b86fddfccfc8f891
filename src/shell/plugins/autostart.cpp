/*
 * Maps three operations onto the platform's login item and turns its results into replies. The
 * operation name is checked before the service is looked up, so an unknown operation gets the same
 * error on a system without login items.
 */
#include "shell/plugins/autostart.h"

#include "platform/login_item.h"
#include "shell/plugins/args.h"
#include "shell/shell.h"

namespace nolu::shell {
namespace {

constexpr std::string_view kName = "autostart";

class AutostartPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }

  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    if (op != "enable" && op != "disable" && op != "is_enabled")
      return reply(plugin_args::unknown_command(kName, op));
    // Borrowed from the platform's services, so it is not freed here; null means the system offers
    // no login item.
    platform::LoginItem* item = ctx.shell.platform().services().login_item.get();
    if (!item) return reply(make_error("starting at login is not available on this system"));
    if (op == "is_enabled") {
      Result<bool> enabled = item->is_enabled();
      if (!enabled) return reply(Error{enabled.error()});
      return reply(Json(*enabled));
    }
    Status status = op == "enable" ? item->enable() : item->disable();
    if (!status) return reply(Error{status.error()});
    reply(Json());
  }
};

}  // namespace

std::unique_ptr<Plugin> make_autostart_plugin() { return std::make_unique<AutostartPlugin>(); }

}  // namespace nolu::shell
