#pragma once
// Platform service: the menu-bar (system tray) icon and its menu.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/geometry.h"

namespace nolu::platform {

struct TrayMenuItem {
  std::string id;          // handed to the menu handler when chosen
  std::string text;        // the label the user reads
  bool separator = false;  // a separator line: id and text are unused
};

struct TrayIconSpec {
  std::string id;
  std::vector<std::uint8_t> png;  // the icon picture
  bool template_image = false;    // tinted by the system for light and dark bars where it can
  std::string tooltip;
  bool menu_on_left_click = false;  // false: the left click only reports an icon event
  std::vector<TrayMenuItem> menu;   // in order; every item enabled, none with a shortcut
};

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
  // The icon's rectangle on screen. Each half is in physical pixels when its
  // flag says so, else in logical points.
  Point position;
  Size size;
  bool position_physical = false;
  bool size_physical = false;
};

class Tray {
 public:
  using MenuHandler = std::function<void(const std::string& id)>;
  using IconHandler = std::function<void(const TrayIconEvent& event)>;

  virtual ~Tray() = default;

  // Builds the icon with its menu and puts it in the tray. The handlers run on
  // the main thread for every menu choice and every icon event. An error names
  // what could not be built (a menu item, the menu, the icon image, the icon).
  // Main thread; once per process.
  virtual Status build(const TrayIconSpec& spec, MenuHandler on_menu, IconHandler on_icon) = 0;
  // Whether something on the screen shows status icons now; without it the
  // icon exists but nobody sees it. Main thread.
  virtual bool has_host() const = 0;
};

}  // namespace nolu::platform
