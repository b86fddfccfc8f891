/*
 * Answers two small plugins, "app" and "os", that only report facts. A call is matched by
 * operation name against a short fixed list and replied to at once, from the shell's package
 * settings or from a constant. Neither plugin keeps state between calls or looks at the page's
 * arguments. An operation that matches nothing falls through to the shared unknown-command error.
 */
#include "shell/plugins/args.h"
#include "shell/plugins/plugins.h"
#include "shell/shell.h"

namespace nolu::shell {
namespace {

constexpr std::string_view kName = "app";
// Version of this web-view shell itself, not of the application.
constexpr const char* kShellVersion = "1.0.0";

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }

  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    const PackageInfo& package = ctx.shell.config().package;
    // Returning right after the reply keeps the error at the end from answering the same call
    // twice.
    if (op == "version") return reply(Json(package.version_text));
    if (op == "name") return reply(Json(package.product_name));
    if (op == "identifier") return reply(Json(package.identifier));
    if (op == "shell_version") return reply(Json(kShellVersion));
    // Run from a plain build: no installer bundle.
    if (op == "bundle_type") return reply(Json());
    reply(plugin_args::unknown_command(kName, op));
  }
};

constexpr std::string_view kOsName = "os";

class OsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kOsName; }

  void call(std::string_view op, const CallContext&, Reply reply) override {
    if (op == "platform") return reply(Json("linux"));
    reply(plugin_args::unknown_command(kOsName, op));
  }
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }
std::unique_ptr<Plugin> make_os_plugin() { return std::make_unique<OsPlugin>(); }

}  // namespace nolu::shell
