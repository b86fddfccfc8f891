#pragma once
// Platform service: other applications' top-level windows, read and moved
// from outside. Safe from any thread (calls are serialised inside); may block
// on the window system, so callers keep it off the main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/geometry.h"

namespace nolu::platform {

// Decoration thickness around a window's client area, logical points.
struct FrameExtents {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
  bool operator==(const FrameExtents&) const = default;
};

struct ForeignWindow {
  std::uint32_t id = 0;  // window number; never 0
  int pid = 0;           // owning process, 0 when unknown
  std::string app;       // application class name, may be empty
  Rect frame;            // outer frame (decorations included), logical, top-left origin
  FrameExtents extents;  // decorations inside frame
  // Desktop the window lives on; nullopt when it is on every desktop.
  std::optional<int> desktop;
  bool minimized = false;
  bool maximized = false;  // either direction
  bool fullscreen = false;
  bool standard = true;  // an ordinary application window (not a dialog, panel, menu...)
  bool movable = true;
  bool resizable = true;
  // Client-size steps the window accepts (terminals: character cells); 1 when free.
  Size size_increment{1, 1};
  Size base_size{0, 0};  // client size the steps count from
  bool operator==(const ForeignWindow&) const = default;
};

struct ForeignWindowList {
  int current_desktop = 0;
  std::vector<ForeignWindow> windows;  // bottom to top
};

class AccessibilityWindows {
 public:
  virtual ~AccessibilityWindows() = default;

  // Whether this process may read and move other applications' windows.
  // prompt: ask the user to allow it when not yet allowed.
  virtual bool is_trusted(bool prompt) = 0;

  // Every managed top-level window of every application (this one too), with
  // the current desktop. Errors when the window system cannot be reached.
  virtual Result<ForeignWindowList> list_windows() = 0;

  // Puts the top-left corner of the window's outer frame at position. A
  // maximized window leaves that state first. Errors when the window is gone
  // or the request was refused.
  virtual Status set_position(std::uint32_t id, Point position) = 0;
  // Gives the window's outer frame this size (the client area gets it less
  // the decorations), keeping the top-left corner; un-maximizes first.
  virtual Status set_size(std::uint32_t id, Size size) = 0;
};

}  // namespace nolu::platform
