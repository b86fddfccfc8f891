/*
 * Answers the pages' window commands: an op name is matched against a chain of tests, turned into
 * a call on a platform window or screen, and the result goes back as JSON. Platform windows and
 * screens use logical units while pages use physical pixels, so values are multiplied by a scale
 * factor on the way out and divided by it on the way in. Monitor lists come first because they
 * need no window; for the ops after them the target window is looked up before the op is matched.
 * The plugin keeps no state between calls.
 */
#include <algorithm>
#include <cmath>

#include "shell/plugins/args.h"
#include "shell/plugins/plugins.h"
#include "shell/shell.h"

namespace nolu::shell {
namespace {

using namespace plugin_args;
using platform::Point;
using platform::Rect;
using platform::Screen;
using platform::Size;

// The part before the bar in "plugin:window|show"; Shell finds the plugin by it.
constexpr std::string_view kName = "window";

// Results are in physical pixels, as pages expect from a desktop shell.
long long physical(double logical, double scale) { return std::llround(logical * scale); }

// x and y are rounded separately, halves away from zero: at scale 1.5, x = -1 gives -2 and x = 1
// gives 2.
Json position_json(Point p, double scale) {
  return Json{{"x", physical(p.x, scale)}, {"y", physical(p.y, scale)}};
}

// The width is rounded by itself, not taken from rounded edges, so position plus size can be a
// pixel off the true edge: at scale 1.5, x = 1 and width = 1 give 2 + 2 = 4, while the right edge
// is at 3.
Json size_json(Size s, double scale) {
  return Json{{"width", physical(s.width, scale)}, {"height", physical(s.height, scale)}};
}

// Each screen is scaled by its own factor, so physical frames of neighbours with different factors
// need not line up. Compare screens in logical units, as current_monitor does.
Json monitor_json(const Screen& screen) {
  const double scale = screen.scale_factor;
  const Rect& f = screen.frame;
  const Rect& w = screen.work_area;
  return Json{{"name", std::string(screen.name())},
              {"position", position_json({f.x, f.y}, scale)},
              {"size", size_json({f.width, f.height}, scale)},
              {"scaleFactor", scale},
              {"workArea",
               {{"position", position_json({w.x, w.y}, scale)},
                {"size", size_json({w.width, w.height}, scale)}}}};
}

// Shared area in logical units, 0 when the frames only touch. Spans 0..100 and 80..180 share
// min(100, 180) - max(0, 80) = 20. Both differences must be positive, since two negative ones
// would multiply to a positive area.
double overlap(const Rect& a, const Rect& b) {
  const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return (w > 0 && h > 0) ? w * h : 0;
}

// The screen holding the window's centre, else the one it overlaps most.
Json current_monitor(const platform::Window& window, const std::vector<Screen>& screens) {
  const Point p = window.outer_position();
  const Size s = window.outer_size();
  const double cx = p.x + s.width / 2;
  const double cy = p.y + s.height / 2;
  for (const Screen& screen : screens) {
    const Rect& f = screen.frame;
    // The far edges are excluded, so a centre on a shared border belongs to one screen: with
    // 0..1920 and 1920..3840, x = 1920 falls in the second.
    if (cx >= f.x && cx < f.x + f.width && cy >= f.y && cy < f.y + f.height)
      return monitor_json(screen);
  }
  const Rect rect{p.x, p.y, s.width, s.height};
  const Screen* best = nullptr;
  // Starting at 0 with a strict comparison leaves best null when nothing overlaps, and keeps the
  // earlier screen on a tie.
  double best_area = 0;
  for (const Screen& screen : screens) {
    const double area = overlap(rect, screen.frame);
    if (area > best_area) {
      best_area = area;
      best = &screen;
    }
  }
  return best ? monitor_json(*best) : Json();
}

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }

  // run yields one result for any op, so the answer is given before call returns. An exception
  // passes up to Shell::handle_ipc, which answers it.
  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    reply(run(op, ctx));
  }

 private:
  static Result<Json> run(std::string_view op, const CallContext& ctx) {
    const std::string cmd = command_name(kName, op);
    auto& platform = ctx.shell.platform();

    // Monitor lists do not need a window.
    if (op == "available_monitors") {
      // An explicit array, so that no screens gives [] and not null.
      Json list = Json::array();
      for (const Screen& screen : platform.screens()) list.push_back(monitor_json(screen));
      return list;
    }
    if (op == "primary_monitor") {
      for (const Screen& screen : platform.screens())
        if (screen.primary) return monitor_json(screen);
      return Json();
    }

    // Without a "label" argument the command acts on the window that sent it.
    auto label = optional_string_arg(ctx.args, "label", cmd);
    if (!label) return Error{label.error()};
    const std::string target = label->value_or(ctx.window_label);
    platform::Window* window = ctx.shell.window(target);
    if (!window) return make_error(target + " window not found");
    const double scale = window->scale_factor();

    if (op == "show") return null_or_error(window->show());
    if (op == "hide") return null_or_error(window->hide());
    if (op == "focus") return null_or_error(window->focus());
    // Windows of ours live as long as the program; closing one only takes it
    // off screen. A remote window goes for good.
    if (op == "close") {
      if (!ctx.shell.is_remote_window(target)) return null_or_error(window->hide());
      // This destroys the window, so the window pointer must not be used afterwards.
      ctx.shell.close_remote_window(target);
      return Json();
    }
    if (op == "is_visible") return Json(window->is_visible());
    if (op == "is_focused") return Json(window->is_focused());
    if (op == "inner_size") return size_json(window->inner_size(), scale);
    if (op == "outer_size") return size_json(window->outer_size(), scale);
    if (op == "inner_position") return position_json(window->inner_position(), scale);
    if (op == "outer_position") return position_json(window->outer_position(), scale);
    if (op == "scale_factor") return Json(scale);
    if (op == "title") return Json(window->title());
    if (op == "current_monitor") return current_monitor(*window, platform.screens());
    if (op == "set_always_on_top") {
      auto value = bool_arg(ctx.args, "value", cmd);
      if (!value) return Error{value.error()};
      return null_or_error(window->set_always_on_top(*value));
    }
    if (op == "set_fullscreen") {
      auto value = bool_arg(ctx.args, "value", cmd);
      if (!value) return Error{value.error()};
      return null_or_error(window->set_fullscreen(*value));
    }
    if (op == "set_ignore_cursor_events") {
      auto value = bool_arg(ctx.args, "value", cmd);
      if (!value) return Error{value.error()};
      return null_or_error(window->set_ignore_cursor_events(*value));
    }
    if (op == "start_dragging") return null_or_error(window->start_dragging());
    if (op == "set_position" || op == "set_size") {
      // Physical pixels unless the page says "logical": true.
      auto logical = optional_bool_arg(ctx.args, "logical", cmd);
      if (!logical) return Error{logical.error()};
      // At scale 1.5 a physical 300 becomes a logical 200; with "logical": true the 300 is passed
      // on as it is.
      const double divisor = logical->value_or(false) ? 1.0 : scale;
      if (op == "set_position") {
        // Both coordinates are read before the window is touched, so a bad y does not leave it
        // half moved.
        auto x = number_arg(ctx.args, "x", cmd);
        if (!x) return Error{x.error()};
        auto y = number_arg(ctx.args, "y", cmd);
        if (!y) return Error{y.error()};
        return null_or_error(window->set_position(Point{*x / divisor, *y / divisor}));
      }
      auto width = number_arg(ctx.args, "width", cmd);
      if (!width) return Error{width.error()};
      auto height = number_arg(ctx.args, "height", cmd);
      if (!height) return Error{height.error()};
      // Checked before the division, on the numbers the page sent. Positions have no such check,
      // because a screen can lie left of or above the origin.
      if (*width <= 0 || *height <= 0)
        return make_error("invalid window size " + std::to_string(std::llround(*width)) + "x" +
                          std::to_string(std::llround(*height)));
      return null_or_error(window->set_size(Size{*width / divisor, *height / divisor}));
    }
    // Tested ahead of the fallback so that the page learns the command is unsupported, not
    // unknown.
    if (op == "minimize") return make_error("window minimize is not supported on this platform");
    return unknown_command(kName, op);
  }
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace nolu::shell
