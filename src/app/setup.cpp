/*
 * Brings the windows, tray and power polling into their launch state, and supplies the close,
 * reopen and stop behaviour used afterwards. setup_app fixes the order: display geometry and
 * wallpaper placement come before the main window is shown, and polling starts last. Failed window
 * changes are logged and set-up goes on, but a tray that cannot be built ends it with an error and
 * a polling thread that cannot start is a panic. Handlers registered here hold the shell by
 * reference, so it must outlive them.
 */
#include "app/setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>

#include "app/startup.h"
#include "commands/commands.h"
#include "common/log.h"
#include "common/main_thread.h"
#include "common/panic.h"
#include "platform/desktop_placement.h"
#include "platform/tray.h"
#include "platform/window_labels.h"
#include "power/power_monitor.h"
#include "shell/plugins/autostart.h"
#include "tray/tray.h"
#include "window_natives/window_helpers.h"

namespace nolu::app {
namespace {

// Clamps before the cast because converting an out-of-range double to an integer is undefined. For
// uint32_t, -3.2 becomes 0; for int32_t, 1e12 becomes 2147483647. Use it with types of up to 32
// bits, whose limits a double holds exactly.
template <class T>
T clamp_round(double value) {
  const double lo = static_cast<double>(std::numeric_limits<T>::min());
  const double hi = static_cast<double>(std::numeric_limits<T>::max());
  return static_cast<T>(std::clamp(std::round(value), lo, hi));
}

// Falls back to 1 for a zero or negative scale, so callers can divide by the result.
double scale_of(const platform::Window& window) {
  const double scale = window.scale_factor();
  return scale > 0 ? scale : 1.0;
}

std::string hex(std::uint64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(value));
  return buf;
}

// The login item's own service fixes the arguments a login start carries
// ("--auto-launch"); the plugin only makes it reachable from the pages.
void register_login_item(shell::Shell& shell) {
  constexpr const char* kFailed = "[nolu] autostart plugin init failed: ";
  if (!shell.platform().services().login_item)
    return log_line(kFailed, "no login-item service on this system");
  try {
    shell.add_plugin(shell::make_autostart_plugin());
  } catch (const std::exception& e) {  // already added: set up twice on one shell
    log_line(kFailed, e.what());
  }
}

void size_to_main_display(shell::Shell& shell) {
  std::optional<platform::Screen> primary;
  for (const platform::Screen& screen : shell.platform().screens())
    if (screen.primary) primary = screen;
  // With no primary screen the windows keep the frames they already have.
  if (!primary) return;
  const double s = primary->scale_factor > 0 ? primary->scale_factor : 1.0;
  const platform::Rect& f = primary->frame;
  // The frame is multiplied by the display's scale here, and seed_window_geometry divides by the
  // window's own. A width of 1440 at scale 2 is passed as 2880 and becomes 1440 again when the
  // window's scale is also 2.
  for (const char* label : {platform::kWallpaperWindow, platform::kOverlayWindow})
    seed_window_geometry(
        shell, label, clamp_round<std::int32_t>(f.x * s), clamp_round<std::int32_t>(f.y * s),
        clamp_round<std::uint32_t>(f.width * s), clamp_round<std::uint32_t>(f.height * s));
}

// Window managers read the desktop type only when a window is mapped, and
// the page shows the wallpaper before it asks for the placement: the type is
// set now, while the window has never been mapped.
void place_wallpaper(shell::Shell& shell) {
  platform::DesktopPlacement* placement = shell.platform().services().desktop_placement.get();
  platform::Window* wallpaper = shell.window(platform::kWallpaperWindow);
  if (!placement || !wallpaper) return;
  // Set before the placement is requested, so a report that icons are covered already has a
  // receiver when the level changes.
  placement->set_icons_covered_handler(
      [&shell] { shell.emit_to(platform::kMainWindow, kDesktopIconsCovered, Json::object()); });
  if (Status placed = placement->set_desktop_level(*wallpaper, true); !placed)
    log_line("[nolu] wallpaper desktop placement failed: ", placed.error());
}

bool tray_has_host(shell::Shell& shell) {
  platform::Tray* tray = shell.platform().services().tray.get();
  return tray && tray->has_host();
}

void prepare_overlay(shell::Shell& shell) {
  platform::Window* overlay = shell.window(platform::kOverlayWindow);
  if (!overlay) return;
  log_failure("[nolu] overlay hide failed: ", overlay->hide());
  auto change = window_natives::set_collection_behavior(*overlay, true);
  if (!change) return log_line("[nolu] overlay set_collection_behavior failed: ", change.error());
  log_line("[nolu] overlay canJoinAllSpaces: ",
           hex(change->old_word) + " -> " + hex(change->new_word));
}

void prepare_tray_panel(shell::Shell& shell) {
  platform::Window* panel = shell.window(platform::kTrayPanelWindow);
  if (!panel) return;
  // Waits for the main loop to run the change, so the captured reference stays valid and the hide
  // below comes afterwards. The true is only a filler for the Result type; the error is what
  // matters.
  Result<bool> look = run_on_main_sync(shell.platform().loop(), [&]() -> Result<bool> {
    Status applied = tray::apply_tray_panel_vibrancy(shell);
    if (!applied) return Error{applied.error()};
    return true;
  });
  if (!look) log_line("[nolu] tray-panel vibrancy failed: ", look.error());
  log_failure("[nolu] tray-panel hide failed: ", panel->hide());
}

void prepare_main(shell::Shell& shell, bool auto_launch) {
  platform::Window* main = shell.window(platform::kMainWindow);
  if (!main) return;
  // Installed before the early return for a login start, so closing the window behaves the same
  // however the program was launched.
  main->set_close_request_handler([&shell] { return on_main_window_close_request(shell); });
  if (auto_launch) {
    log_failure("[nolu] main hide on auto-launch failed: ", main->hide());
    return;
  }
  log_failure("[nolu] main show on launch failed: ", main->show());
  log_failure("[nolu] main focus on launch failed: ", main->focus());
}

void start_power_monitor(shell::Shell& shell) {
  platform::Platform& platform = shell.platform();
  // The shell shares ownership through manage, and stop_background_work later finds the monitor by
  // its type. The power service is looked up at each reading, not captured once.
  auto monitor = std::make_shared<power::PowerMonitor>(
      [&platform] { return power::read_power_source(platform.services().power.get()); },
      [&shell](const std::string& event, const Json& payload) {
        shell.emit(event, payload);
        return Status{};
      },
      power_poll_interval());
  shell.manage(monitor);
  if (Status started = monitor->start(); !started)
    panic("failed to spawn thread: " + started.error());
}

}  // namespace

// Takes physical pixels: at scale 1.5, x 300 and width 1920 become 200 and 1280. The scale is read
// once, so a move to another display does not alter the divisor for the size. A refused move does
// not stop the resize.
void seed_window_geometry(shell::Shell& shell, std::string_view label, std::int32_t x,
                          std::int32_t y, std::uint32_t width, std::uint32_t height) {
  platform::Window* window = shell.window(label);
  if (!window) return;
  const double s = scale_of(*window);
  const std::string name(label);
  log_failure("[nolu] seed_window_geometry(" + name + ") set_position failed: ",
              window->set_position({x / s, y / s}));
  log_failure("[nolu] seed_window_geometry(" + name + ") set_size failed: ",
              window->set_size({width / s, height / s}));
}

// The answer is true even when the window is missing or refuses to hide, so it says nothing about
// whether hiding worked.
bool on_main_window_close_request(shell::Shell& shell) {
  if (platform::Window* main = shell.window(platform::kMainWindow))
    log_failure("[nolu] main hide on close failed: ", main->hide());
  return true;
}

void handle_reopen(shell::Shell& shell) {
  // Without a tray that shows the icon, a second launch is the only way back
  // to the main window.
  if (tray_has_host(shell))
    for (const std::string& label : shell.window_labels()) {
      platform::Window* window = shell.window(label);
      // Any visible window is enough, not just the main one: with a tray host, a showing wallpaper
      // makes a second launch do nothing.
      if (window && window->is_visible()) return;
    }
  platform::Window* main = shell.window(platform::kMainWindow);
  if (!main) return;
  log_failure("[nolu] main show on reopen failed: ", main->show());
  log_failure("[nolu] main focus on reopen failed: ", main->focus());
}

std::chrono::milliseconds power_poll_interval() {
#if defined(NOLU_TEST_HOOKS)
  if (const char* text = std::getenv("NOLU_POWER_POLL_MS")) {
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    // The whole text must be a positive number: "250" gives 250 ms, while "250ms" and "0" keep the
    // default.
    if (end != text && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
  }
#endif
  return power::kPollInterval;
}

// Either object may be absent, for instance the monitor when set-up ended at the tray, so each is
// looked up first. Call this while the shell still exists, because the monitor's callbacks and
// queued commands use it.
void stop_background_work(shell::Shell& shell) {
  if (auto monitor = shell.state<power::PowerMonitor>()) monitor->stop();
  if (auto registry = shell.state<commands::CommandRegistry>()) registry->shutdown();
}

Status setup_app(shell::Shell& shell, const LaunchOptions& options) {
  register_login_item(shell);
  size_to_main_display(shell);
  if (platform::Window* wallpaper = shell.window(platform::kWallpaperWindow))
    log_failure("[nolu] wallpaper hide failed: ", wallpaper->hide());
  place_wallpaper(shell);
  prepare_overlay(shell);
  prepare_tray_panel(shell);
  prepare_main(shell, options.auto_launch);
  // Returning here leaves no polling thread behind, since the monitor starts further down.
  if (Status built = tray::build_tray(shell); !built) return built;
  // A missing host is only logged: the tray object exists, and handle_reopen makes the same check
  // to bring the main window back on a second launch.
  if (shell.platform().services().tray && !tray_has_host(shell))
    log_line("[nolu] tray icon not shown: ", "no status-icon host on this screen");
  start_power_monitor(shell);
  return {};
}

}  // namespace nolu::app
