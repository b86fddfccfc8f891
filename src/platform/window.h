#pragma once
// A native top-level window holding one web view (with, beneath it, a black
// backing and room for video surfaces). Main thread only. Every change
// returns a status: a refusal is an error text, never an exception.
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.h"
#include "platform/geometry.h"

namespace nolu::platform {

// The translucent look of a panel: a blurred backdrop below the page with
// rounded corners. Recorded everywhere; drawn only where the system can blur.
struct Backdrop {
  int material = 0;
  int blending_mode = 0;
  int state = 0;
  double corner_radius = 0;
  bool operator==(const Backdrop&) const = default;
};

// Stacking levels: 0 is the level of ordinary windows; a window below 0 stays
// under them (kept below), one above 0 stays over them (kept above).
inline constexpr std::int64_t kNormalWindowLevel = 0;
// Below every ordinary window, where a desktop picture sits.
inline constexpr std::int64_t kDesktopWindowLevel = -2147483623;

// Workspace behaviour bits kept in a window's behaviour word.
inline constexpr std::uint64_t kJoinAllWorkspaces = 0x1;

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status focus() = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;

  virtual Status set_position(Point logical) = 0;
  virtual Status set_size(Size logical) = 0;
  virtual Point outer_position() const = 0;  // logical
  virtual Size outer_size() const = 0;       // logical
  virtual Point inner_position() const = 0;  // logical
  virtual Size inner_size() const = 0;       // logical
  virtual double scale_factor() const = 0;

  virtual std::string title() const = 0;
  virtual Status set_title(const std::string& title) = 0;

  // Whole-window opacity, 0..1 (needs a compositor to be seen).
  virtual Status set_alpha(double alpha) = 0;
  virtual double alpha() const = 0;

  virtual Status set_always_on_top(bool on) = 0;
  virtual bool is_always_on_top() const = 0;

  // Called when the user asks to close the window; return true to keep it.
  virtual void set_close_request_handler(std::function<bool()> handler) = 0;

  // Runs script in the page's top frame (event delivery, replies).
  virtual Status eval_script(const std::string& script) = 0;
  virtual Status reload() = 0;

  // The operations below have a body only so that a backend can add them one
  // at a time: the base refuses every change ("... is not supported by this
  // window") and reports neutral values.

  // Brings a minimised (iconified) window back.
  virtual Status unminimize() { return unsupported("unminimize"); }
  virtual bool is_minimized() const { return false; }

  // Stacking level, see kNormalWindowLevel.
  virtual Status set_level(std::int64_t /*level*/) { return unsupported("set_level"); }
  virtual std::int64_t level() const { return kNormalWindowLevel; }

  // Workspace behaviour word: kJoinAllWorkspaces makes the window show on
  // every workspace (sticky); the other bits are only kept.
  virtual Status set_collection_behavior(std::uint64_t /*behavior*/) {
    return unsupported("set_collection_behavior");
  }
  virtual std::uint64_t collection_behavior() const { return 0; }

  virtual Status set_fullscreen(bool /*on*/) { return unsupported("set_fullscreen"); }
  // Hands the window to the window manager's move, following the pointer while
  // its primary button stays down (a press on a page's drag strip).
  virtual Status start_dragging() { return unsupported("start_dragging"); }
  virtual bool is_fullscreen() const { return false; }

  // true: pointer events pass through to whatever lies below the window.
  virtual Status set_ignore_cursor_events(bool /*ignore*/) {
    return unsupported("set_ignore_cursor_events");
  }
  virtual bool ignores_cursor_events() const { return false; }

  virtual Status set_backdrop(const Backdrop& /*backdrop*/) { return unsupported("set_backdrop"); }
  virtual Backdrop backdrop() const { return {}; }

 protected:
  static Status unsupported(const char* op) {
    return make_error(std::string(op) + " is not supported by this window");
  }
};

}  // namespace nolu::platform
