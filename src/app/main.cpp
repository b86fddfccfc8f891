// The executable: the panic hook before anything else, then start-up on the
// GTK backend with its Linux services.
#include <malloc.h>

#include "app/startup.h"
#include "common/panic.h"
#include "nolu_accessibility.h"
#include "platform/gtk/accessibility_x11.h"
#include "platform/gtk/desktop_placement_gtk.h"
#include "platform/gtk/global_shortcuts_x11.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/location_geoclue.h"
#include "platform/gtk/login_item_xdg.h"
#include "platform/gtk/media_gst.h"
#include "platform/gtk/power_source_linux.h"
#include "platform/gtk/tray_status_icon.h"

int main(int argc, char** argv) {
  nolu::install_panic_hook();
  // Every media thread would otherwise get a malloc arena of its own, and each
  // keeps the frame-sized blocks it once held: two arenas are enough here.
  mallopt(M_ARENA_MAX, 2);
  nolu::app::LaunchOptions options = nolu::app::parse_launch_options(argc, argv);
  auto platform = nolu::platform::make_gtk_platform(argc, argv, options.automation);

  // None of these touches the display before start-up has connected to it.
  nolu::platform::Services& services = platform->services();
  services.tray = nolu::platform::make_tray();
  services.power = nolu::platform::make_power_source();
  services.accessibility = nolu::platform::make_accessibility();
  services.shortcuts = nolu::platform::make_global_shortcuts();
  services.login_item = nolu::platform::make_login_item("com.nolu.app", "Nolu");
  services.media = nolu::platform::make_media();
  services.desktop_placement = nolu::platform::make_desktop_placement();
  services.location = nolu::platform::make_location_service("com.nolu.app");

  // The exported accessibility functions answer through this service.
  nolu::native::AccessibilityBinding ax_binding(services.accessibility.get());

  return nolu::app::run(*platform, options);
}
