#pragma once
// Optional operating-system services beyond windows and the loop. Each is
// created by the executable (or a test) for its backend; a null member means
// the service is not available. Implementations touch the windowing system
// only when first used on the main thread, never in their constructors.
#include <memory>

namespace nolu::platform {

class Tray;
class PowerSource;
class AccessibilityWindows;
class GlobalShortcuts;
class LoginItem;
class MediaBackend;
class DesktopPlacement;
class LocationService;

struct Services {
  Services();
  ~Services();
  Services(Services&&) noexcept;
  Services& operator=(Services&&) noexcept;

  std::unique_ptr<Tray> tray;
  std::unique_ptr<PowerSource> power;
  std::unique_ptr<AccessibilityWindows> accessibility;
  std::unique_ptr<GlobalShortcuts> shortcuts;
  std::unique_ptr<LoginItem> login_item;
  std::unique_ptr<MediaBackend> media;
  std::unique_ptr<DesktopPlacement> desktop_placement;
  std::unique_ptr<LocationService> location;
};

}  // namespace nolu::platform
