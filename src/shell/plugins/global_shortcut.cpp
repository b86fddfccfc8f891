/*
 * Registers system-wide key chords for pages and sends their presses back as events. A call checks
 * the operation name, looks up the platform service, then acts on one chord, a list or all of
 * them. Each registration gives the service a callback holding the window label, the chord and an
 * id. The plugin remembers the platform so that its destructor can release the chords, and a
 * liveness token silences callbacks that come after it is gone.
 */
#include "shell/plugins/global_shortcut.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/global_shortcuts.h"
#include "shell/plugins/args.h"
#include "shell/shell.h"

namespace nolu::shell {
namespace {

using namespace plugin_args;

constexpr std::string_view kName = "global_shortcut";

// The loop stops at the first item that is not a string, so ["A", 5, "B"] collects one entry
// against a size of three and ends in the error. An empty list is valid and leads to no service
// calls.
Result<std::vector<std::string>> accelerators_arg(const Json& args, const std::string& cmd) {
  if (!args.is_object() || !args.contains("shortcuts") || args["shortcuts"].is_null())
    return make_error("command " + cmd + " missing required key shortcuts");
  const Json& list = args["shortcuts"];
  std::vector<std::string> out;
  if (list.is_array()) {
    for (const Json& item : list) {
      if (!item.is_string()) break;
      out.push_back(item.get<std::string>());
    }
    if (out.size() == list.size()) return out;
  }
  return make_error("invalid args `shortcuts` for command `" + cmd +
                    "`: expected a sequence of strings");
}

class GlobalShortcutPlugin final : public Plugin {
 public:
  ~GlobalShortcutPlugin() override {
    // Chords outlive no shell: nobody would be told of their presses. The
    // platform outlives the shell and its plugins.
    if (!platform_) return;
    if (platform::GlobalShortcuts* service = platform_->services().shortcuts.get()) {
      // An exception leaving a destructor would end the process, so one thrown by the service is
      // swallowed.
      try {
        (void)service->unregister_all();
      } catch (...) {
      }
    }
  }

  std::string_view name() const override { return kName; }

  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    reply(run(op, ctx));
  }

 private:
  Result<Json> run(std::string_view op, const CallContext& ctx) {
    const std::string cmd = command_name(kName, op);
    if (op != "register" && op != "unregister" && op != "unregister_all" && op != "is_registered")
      return unknown_command(kName, op);
    platform::GlobalShortcuts* service = ctx.shell.platform().services().shortcuts.get();
    if (!service) return make_error("global shortcuts are not available on this system");
    // Kept for the destructor, which has no call context to find the platform through.
    platform_ = &ctx.shell.platform();

    if (op == "is_registered") {
      auto accelerator = string_arg(ctx.args, "shortcut", cmd);
      if (!accelerator) return Error{accelerator.error()};
      return Json(service->is_registered(*accelerator));
    }
    if (op == "unregister_all") {
      Status status = service->unregister_all();
      if (!status) return Error{status.error()};
      return Json();
    }
    auto accelerators = accelerators_arg(ctx.args, cmd);
    if (!accelerators) return Error{accelerators.error()};
    if (op == "unregister") {
      // Stops at the first failure; chords this call has already released stay released, unlike in
      // register_all.
      for (const std::string& accelerator : *accelerators) {
        Status status = service->unregister(accelerator);
        if (!status) return Error{status.error()};
      }
      return Json();
    }
    return register_all(*service, ctx, *accelerators);
  }

  // All of them or none: a chord that cannot be had undoes the ones this
  // call added.
  Result<Json> register_all(platform::GlobalShortcuts& service, const CallContext& ctx,
                            const std::vector<std::string>& accelerators) {
    std::vector<std::string> added;
    for (const std::string& accelerator : accelerators) {
      // Asked before registering, because afterwards the two cases look the same. A chord that was
      // already held stays out of added: with A held and B new, a failure at C unregisters B and
      // leaves A.
      const bool had = service.is_registered(accelerator);
      Status status = service.register_shortcut(accelerator, handler(ctx, accelerator));
      if (!status) {
        for (const std::string& undo : added) (void)service.unregister(undo);
        return Error{status.error()};
      }
      if (!had) added.push_back(accelerator);
    }
    return Json();
  }

  // Copies the label and the accelerator, since the call's context and list are gone when a key is
  // pressed. An id is used up even when the registration then fails, so ids can have gaps.
  platform::GlobalShortcuts::Handler handler(const CallContext& ctx,
                                             const std::string& accelerator) {
    const std::uint64_t id = next_id_++;
    Shell* shell = &ctx.shell;
    return [shell, alive = std::weak_ptr<int>(alive_), label = ctx.window_label, accelerator,
            id](platform::ShortcutState state) {
      // The token dies with the plugin; this test comes before the raw shell pointer is used.
      if (alive.expired()) return;
      shell->emit_to(
          label, kGlobalShortcutEvent,
          Json{{"shortcut", accelerator},
               {"id", id},
               {"state", state == platform::ShortcutState::Pressed ? "Pressed" : "Released"}});
    };
  }

  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  platform::Platform* platform_ = nullptr;
  std::uint64_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<Plugin> make_global_shortcut_plugin() {
  return std::make_unique<GlobalShortcutPlugin>();
}

}  // namespace nolu::shell
