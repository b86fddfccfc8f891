#pragma once
// The tray icon and its menu, the panel that a left click on the icon toggles
// below it, and the panel's translucent look.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "common/result.h"
#include "platform/tray.h"
#include "shell/shell.h"

namespace nolu::tray {

inline constexpr const char* kTrayMenuAction = "tray-menu-action";

// The picture of the icon (PNG bytes).
const std::vector<std::uint8_t>& tray_icon_png();

// Icon "main": picture, tooltip "Nolu", menu Show / Reload / separator / Quit.
platform::TrayIconSpec tray_icon_spec();

// Builds the icon through the platform's tray service, wired to the two
// handlers below. Without a tray service there is no icon (logged, not an error).
Status build_tray(shell::Shell& shell);

// A menu choice, on the main thread.
void handle_tray_menu_event(shell::Shell& shell, const std::string& id);

// An icon event, on the main thread: a released left click toggles the panel.
void position_tray_panel(shell::Shell& shell, const platform::TrayIconEvent& event);

// Where the panel goes, in physical pixels: centred under the icon, at least
// 8 pixels inside the main display, 6 points below the icon.
struct PanelPosition {
  long long x = 0;
  long long y = 0;
  bool operator==(const PanelPosition&) const = default;
};
PanelPosition place_tray_panel(double icon_center_x, double icon_bottom, double panel_width,
                               double display_width, double scale);

// The panel's backdrop (recorded on the window; no blur is drawn on X11).
Status apply_tray_panel_vibrancy(shell::Shell& shell);

// hide_tray_panel.
void provide_tray_commands(commands::CommandRegistry& registry);

}  // namespace nolu::tray
