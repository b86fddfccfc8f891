#include "platform/gtk/x11_errors.h"

#include <map>
#include <mutex>

// Xlib's per-connection hook for errors, from its extension interface (whose
// header would bring min/max macros along). The wire error is not read here.
extern "C" {
using WireToErrorProc = Bool (*)(Display*, XErrorEvent*, void*);
WireToErrorProc XESetWireToError(Display* display, int error_number, WireToErrorProc proc);
}

namespace nolu::platform::x11 {
namespace {

std::mutex g_mutex;
std::map<Display*, std::optional<ProtocolError>> g_errors;

// Called by Xlib for every error of a connection we opened; false keeps the
// error from the process-wide handler.
Bool keep_error(Display* display, XErrorEvent* event, void*) {
  std::lock_guard lock(g_mutex);
  auto it = g_errors.find(display);
  if (it != g_errors.end() && !it->second)
    it->second = ProtocolError{event->error_code, event->request_code, event->resourceid};
  return False;
}

}  // namespace

Display* open_private_display() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  {
    std::lock_guard lock(g_mutex);
    g_errors[display] = std::nullopt;
  }
  for (int code = 1; code < 256; ++code) XESetWireToError(display, code, keep_error);
  return display;
}

void close_private_display(Display* display) {
  if (!display) return;
  XCloseDisplay(display);
  std::lock_guard lock(g_mutex);
  g_errors.erase(display);
}

std::optional<ProtocolError> sync_and_take_error(Display* display) {
  XSync(display, False);
  std::lock_guard lock(g_mutex);
  auto it = g_errors.find(display);
  if (it == g_errors.end()) return std::nullopt;
  std::optional<ProtocolError> error = it->second;
  it->second.reset();
  return error;
}

}  // namespace nolu::platform::x11
