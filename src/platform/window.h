#pragma once
// A native top-level window holding one web view (with, beneath it, a black
// backing and room for video surfaces). Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.h"
#include "platform/geometry.h"

namespace nolu::platform {

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;

  virtual void set_position(Point logical) = 0;
  virtual void set_size(Size logical) = 0;
  virtual Point outer_position() const = 0;  // logical
  virtual Size outer_size() const = 0;       // logical
  virtual Point inner_position() const = 0;  // logical
  virtual Size inner_size() const = 0;       // logical
  virtual double scale_factor() const = 0;

  virtual std::string title() const = 0;
  virtual void set_title(const std::string& title) = 0;

  // Whole-window opacity, 0..1 (needs a compositor to be seen).
  virtual void set_alpha(double alpha) = 0;
  virtual double alpha() const = 0;

  virtual void set_always_on_top(bool on) = 0;
  virtual bool is_always_on_top() const = 0;

  // Called when the user asks to close the window; return true to keep it.
  virtual void set_close_request_handler(std::function<bool()> handler) = 0;

  // Runs script in the page's top frame (event delivery, replies).
  virtual void eval_script(const std::string& script) = 0;
  virtual void reload() = 0;
};

}  // namespace nolu::platform
