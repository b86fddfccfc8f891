/*
 * Puts an icon in the system tray and routes what the user does with it back into the shell.
 * build_tray registers the icon with two callbacks: a menu choice goes to handle_tray_menu_event,
 * an icon click to position_tray_panel. Both reach the shell through a shared link that the shell
 * itself holds, so they turn into no-ops once it is gone. Panel geometry is worked out in physical
 * pixels and turned back into logical units just before the window is moved.
 */
#include "tray/tray.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/log.h"
#include "platform/window_labels.h"

namespace nolu::tray {
namespace {

constexpr double kPanelMargin = 8;
constexpr double kPanelGapPoints = 6;
constexpr double kFallbackPanelWidth = 340;
constexpr double kFallbackDisplayWidth = 1440;

const platform::Backdrop kPanelBackdrop{13, 0, 1, 18};

// Lets the tray's handlers, which the platform keeps, outlive the shell harmlessly.
struct TrayLink {
  shell::Shell* shell = nullptr;
};

// Frame width is multiplied by the scale to get physical pixels, the unit place_tray_panel works
// in: 1440 at scale 2 gives 2880. Without a primary screen the fallback is returned unscaled.
double display_width(shell::Shell& shell) {
  for (const platform::Screen& screen : shell.platform().screens())
    if (screen.primary) {
      const double s = screen.scale_factor > 0 ? screen.scale_factor : 1.0;
      return screen.frame.width * s;
    }
  return kFallbackDisplayWidth;
}

void show_main(shell::Shell& shell) {
  platform::Window* main = shell.window(platform::kMainWindow);
  if (!main) return;
  (void)main->unminimize();
  (void)main->show();
  (void)main->focus();
}

Status reload_page(platform::Window& window) {
  return window.eval_script("window.location.reload()");
}

// Each step is logged on failure and the next one still runs, so a window that refuses focus is
// reloaded all the same.
void reload_main_window(shell::Shell& shell) {
  platform::Window* main = shell.window(platform::kMainWindow);
  if (!main) return log_line("[nolu] reload_main: main window missing");
  log_failure("[nolu] reload_main unminimize failed: ", main->unminimize());
  log_failure("[nolu] reload_main show failed: ", main->show());
  log_failure("[nolu] reload_main set_focus failed: ", main->focus());
  log_failure("[nolu] reload_main eval failed: ", reload_page(*main));
}

}  // namespace

platform::TrayIconSpec tray_icon_spec() {
  platform::TrayIconSpec spec;
  spec.id = "main";
  spec.png = tray_icon_png();
  spec.template_image = true;
  spec.tooltip = "Nolu";
  // A left click has to reach position_tray_panel as an icon event, so it must not open the menu.
  spec.menu_on_left_click = false;
  // The ids are matched by handle_tray_menu_event; one added here without a branch there is sent
  // to the pages instead.
  spec.menu = {{"show", "Show Nolu"},
               {"reload_main", "Reload Main Window"},
               {"", "", true},
               {"quit", "Quit"}};
  return spec;
}

Status build_tray(shell::Shell& shell) {
  platform::Tray* tray = shell.platform().services().tray.get();
  if (!tray) {
    log_line("[nolu] tray icon skipped: ", "no tray service on this system");
    return {};
  }
  // The shell's managed state keeps the only lasting strong reference. Capturing the shared
  // pointer in the handlers would keep the link alive after the shell and leave its raw pointer
  // dangling. A second call replaces the managed link, which silences the handlers of the first.
  auto link = std::make_shared<TrayLink>(TrayLink{&shell});
  shell.manage(link);
  std::weak_ptr<TrayLink> weak = link;
  return tray->build(
      tray_icon_spec(),
      [weak](const std::string& id) {
        if (auto l = weak.lock()) handle_tray_menu_event(*l->shell, id);
      },
      [weak](const platform::TrayIconEvent& event) {
        if (auto l = weak.lock()) position_tray_panel(*l->shell, event);
      });
}

void handle_tray_menu_event(shell::Shell& shell, const std::string& id) {
  if (id == "show") return show_main(shell);
  if (id == "quit") return shell.platform().exit_process(0);
  if (id == "reload_main") return reload_main_window(shell);
  // Ids without a native action go to the listening pages, with the id as payload.
  shell.emit(kTrayMenuAction, Json(id));
}

PanelPosition place_tray_panel(double icon_center_x, double icon_bottom, double panel_width,
                               double display_width, double scale) {
  // The left margin wins when the panel is wider than the display, because the upper limit is
  // itself raised to the margin. With centre 1400, width 340 and display 1440, the centred x of
  // 1230 is cut to 1092.
  const double x = std::min(std::max(icon_center_x - panel_width / 2, kPanelMargin),
                            std::max(display_width - panel_width - kPanelMargin, kPanelMargin));
  const double y = icon_bottom + kPanelGapPoints * scale;
  return {static_cast<long long>(std::trunc(x)), static_cast<long long>(std::trunc(y))};
}

void position_tray_panel(shell::Shell& shell, const platform::TrayIconEvent& event) {
  if (event.kind != platform::TrayEventKind::Click || event.button != platform::MouseButton::Left ||
      event.state != platform::ButtonState::Up)
    return;
  platform::Window* panel = shell.window(platform::kTrayPanelWindow);
  if (!panel) return log_line("[nolu] tray-panel window missing");

  // Hiding comes before any geometry, so the second click of a toggle needs no usable icon
  // position.
  if (panel->is_visible()) {
    (void)panel->hide();
    return;
  }

  double s = panel->scale_factor();
  // Written as a negation so that NaN is replaced too; the scale is a divisor below.
  if (!(s > 0)) s = 1.0;
  // Position and size carry separate unit flags, so each gets its own factor. At scale 2, a
  // logical icon at x 700, y 0, sized 24 by 24, has its centre at 1424 and its bottom at 48; a
  // 340-wide panel counts as 680.
  const double px = event.position_physical ? 1.0 : s;
  const double sx = event.size_physical ? 1.0 : s;
  const double icon_x = event.position.x * px;
  const double icon_y = event.position.y * px;
  const double icon_w = event.size.width * sx;
  const double icon_h = event.size.height * sx;

  double width = kFallbackPanelWidth;
  if (const double outer = panel->outer_size().width; outer > 0) width = outer * s;

  const PanelPosition at =
      place_tray_panel(icon_x + icon_w / 2, icon_y + icon_h, width, display_width(shell), s);
  // Moved before it is shown, so that it does not appear at its old place first. set_position
  // takes logical units, hence the division by the scale.
  log_failure("[nolu] tray-panel set_position failed: ",
              panel->set_position({static_cast<double>(at.x) / s, static_cast<double>(at.y) / s}));
  log_failure("[nolu] tray-panel show failed: ", panel->show());
  log_failure("[nolu] tray-panel set_focus failed: ", panel->focus());
}

Status apply_tray_panel_vibrancy(shell::Shell& shell) {
  platform::Window* panel = shell.window(platform::kTrayPanelWindow);
  if (!panel) return make_error("tray-panel window not found");
  return panel->set_backdrop(kPanelBackdrop);
}

void provide_tray_commands(commands::CommandRegistry& registry) {
  registry.provide("hide_tray_panel",
                   [](shell::Shell& shell, const commands::Args&) -> Result<Json> {
                     if (platform::Window* panel = shell.window(platform::kTrayPanelWindow))
                       (void)panel->hide();
                     // The answer is null whether or not the panel window exists.
                     return Json();
                   });
}

}  // namespace nolu::tray
