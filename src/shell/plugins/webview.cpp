// Windows the main page opens on remote pages (the video service's sign-in),
// and web pages handed to the user's own browser.
#include "shell/plugins/args.h"
#include "shell/plugins/plugins.h"
#include "shell/shell.h"

namespace nolu::shell {
namespace {

using namespace plugin_args;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Only a web page with a host: never a file, a script or one of our schemes.
bool is_web_page(std::string_view url) {
  for (std::string_view scheme : {"https://", "http://"})
    if (starts_with(url, scheme)) {
      const std::string_view rest = url.substr(scheme.size());
      return !rest.empty() && rest.front() != '/' &&
             rest.find_first_of(" \t\r\n") == std::string_view::npos;
    }
  return false;
}

// Reads a window dimension that may be left out. An absent key and an explicit null both give an
// empty optional, so the caller picks the default; a value of the wrong type is an error, not a
// default.
Result<std::optional<double>> optional_size(const Json& options, std::string_view key,
                                            std::string_view cmd) {
  if (!options.contains(key) || options.at(key).is_null()) return std::optional<double>();
  auto value = number_arg(options, key, cmd);
  if (!value) return Error{value.error()};
  // Written as a negated range so that NaN, which fails every comparison, is refused too. 1 and
  // 16384 themselves are accepted.
  if (!(*value >= 1 && *value <= 16384)) return make_error(std::string(key) + " is out of range");
  return std::optional<double>(*value);
}

// Opens a window on a remote page for the calling page. It has the single op
// create_webview_window, answered once the shell has accepted or refused the window.
class WebviewPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }

  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    if (op != "create_webview_window") return reply(unknown_command(name(), op));
    reply(create(ctx, command_name(name(), op)));
  }

 private:
  // Checks everything before it touches the shell, so a bad argument opens no window. The label
  // and the URL are required; the other options fall back to defaults below.
  static Result<Json> create(const CallContext& ctx, const std::string& cmd) {
    auto label = string_arg(ctx.args, "label", cmd);
    if (!label) return Error{label.error()};
    if (!ctx.args.contains("options") || !ctx.args.at("options").is_object())
      return make_error("command " + cmd + " missing required key options");
    const Json& options = ctx.args.at("options");
    auto url = string_arg(options, "url", cmd);
    if (!url) return Error{url.error()};
    if (!is_web_page(*url)) return make_error("not a web page: " + *url);
    auto title = optional_string_arg(options, "title", cmd);
    auto width = optional_size(options, "width", cmd);
    auto height = optional_size(options, "height", cmd);
    auto center = optional_bool_arg(options, "center", cmd);
    auto focus = optional_bool_arg(options, "focus", cmd);
    auto resizable = optional_bool_arg(options, "resizable", cmd);
    // Collects the failures of the six optional values and reports the first in list order. Past
    // this loop all six hold a result, which the value_or calls below depend on.
    for (const std::string* error :
         {title ? nullptr : &title.error(), width ? nullptr : &width.error(),
          height ? nullptr : &height.error(), center ? nullptr : &center.error(),
          focus ? nullptr : &focus.error(), resizable ? nullptr : &resizable.error()})
      if (error) return make_error(*error);

    platform::WindowDefinition def;
    def.label = *label;
    def.remote_url = *url;
    def.title = title->value_or("");
    // Without sizes the window is 800 by 600; a page that gives just a width of 1000 gets 1000 by
    // 600.
    def.width = width->value_or(800);
    def.height = height->value_or(600);
    def.centred = center->value_or(false);
    def.focus = focus->value_or(true);
    def.resizable = resizable->value_or(true);
    def.visible = true;
    def.created_at_start = false;
    // The shell may still refuse the window, and its reason goes to the page unchanged.
    if (Status opened = ctx.shell.open_remote_window(def); !opened) return Error{opened.error()};
    return Json();
  }
};

// Hands a URL to the platform to open outside the shell. Its single op is open_url.
class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }

  // Reports the address that an open_url call is about, ahead of the call itself. It must read the
  // same "url" key that call() opens, because call() applies no rule of its own to the address.
  // Other ops and malformed arguments give an empty string; call() then reports the missing or
  // mistyped argument.
  std::string scope_url(std::string_view op, const Json& args) const override {
    if (op != "open_url" || !args.is_object()) return {};
    auto url = args.find("url");
    return url != args.end() && url->is_string() ? url->get<std::string>() : std::string();
  }

  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    if (op != "open_url") return reply(unknown_command(name(), op));
    auto url = string_arg(ctx.args, "url", command_name(name(), op));
    if (!url) return reply(Error{url.error()});
    // Success means that the platform took the request; nothing here waits for the page to load.
    if (Status opened = ctx.shell.platform().open_uri(*url); !opened)
      return reply(Error{opened.error()});
    reply(Json());
  }
};

}  // namespace

std::unique_ptr<Plugin> make_webview_plugin() { return std::make_unique<WebviewPlugin>(); }
std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace nolu::shell
