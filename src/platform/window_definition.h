#pragma once
// One window of the built-in configuration. Plain record: the platform
// backend turns it into a native window with a web view.
#include <optional>
#include <string>

namespace nolu::platform {

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { PlatformDefault, Disabled, Suspend, Throttle };

struct WindowDefinition {
  std::string label;
  std::string page;  // embedded html file, e.g. "index.html"
  // A window opened at run time on a remote page (a sign-in page) instead of
  // one of ours: no bridge, any web address in its frame, gone once closed.
  std::string remote_url;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> x;
  std::optional<double> y;
  bool centred = false;
  bool created_at_start = true;
  bool visible = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;  // takes focus when shown
  bool focusable = true;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool accept_first_mouse = false;
  bool shadow = true;
  BackgroundThrottling background_throttling = BackgroundThrottling::PlatformDefault;
  bool drag_drop = true;
};

}  // namespace nolu::platform
