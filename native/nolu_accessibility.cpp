/*
 * Turns window and trust requests from C callers into calls on a C++ service, with status codes in
 * place of exceptions. The window functions use the service stored in the element they are given,
 * while the trust check uses one process-wide pointer. AccessibilityBinding swaps that pointer, so
 * the trust check answers 0 until a binding has supplied a service. Both setters pass through one
 * guard, which checks the arguments before it touches the service.
 */
#include "nolu_accessibility.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/accessibility.h"

namespace {

// Not owned: a bound service must outlive its binding and any trust check still running on another
// thread.
std::atomic<nolu::platform::AccessibilityWindows*> g_bound{nullptr};

void write_message(char* message, int message_len, const std::string& text) {
  if (message == nullptr || message_len <= 0) return;
  // The size includes the terminator: with message_len 4, "refused" arrives as "ref". The fixed
  // format keeps percent signs in the text from being read as directives.
  std::snprintf(message, static_cast<size_t>(message_len), "%s", text.c_str());
}

// Runs set (which returns a Status) behind the guard every setter shares.
template <class Set>
int guarded_set(NoluAXElement* element, char* message, int message_len, double a, double b,
                bool is_size, Set set) {
  // A missing service shares the null-element code here, whereas nolu_ax_get_window_id reports it
  // separately.
  if (element == nullptr || element->service == nullptr) return nolu::native::kSetNullElement;
  try {
    // NaN would slip past the comparisons with 0, hence the finite check. A position may be zero
    // or negative, but a size of 0 by 600 is rejected, and message stays untouched.
    if (!std::isfinite(a) || !std::isfinite(b) || (is_size && (a <= 0 || b <= 0)))
      return nolu::native::kSetBadValue;
    const nolu::Status status = set(*element->service, element->window, a, b);
    if (!status) {
      write_message(message, message_len, status.error());
      return nolu::native::kSetRefused;
    }
    return nolu::native::kSetOk;
  } catch (const std::exception& e) {
    write_message(message, message_len, e.what());
  } catch (...) {
    write_message(message, message_len, "unknown exception");
  }
  return nolu::native::kSetException;
}

}  // namespace

extern "C" {

const char* nolu_kAXWindowsAttribute(void) { return "AXWindows"; }
const char* nolu_kAXPositionAttribute(void) { return "AXPosition"; }
const char* nolu_kAXSizeAttribute(void) { return "AXSize"; }
const char* nolu_kAXMinimizedAttribute(void) { return "AXMinimized"; }
const char* nolu_kAXSubroleAttribute(void) { return "AXSubrole"; }
const char* nolu_kAXFullScreenAttribute(void) { return "AXFullScreen"; }
const char* nolu_kAXStandardWindowSubrole(void) { return "AXStandardWindow"; }
const char* nolu_kCGWindowNumber(void) { return "kCGWindowNumber"; }

int nolu_ax_get_window_id(const NoluAXElement* element, uint32_t* out) {
  if (element == nullptr || out == nullptr) return nolu::native::kIdNullArgument;
  if (element->service == nullptr) return nolu::native::kIdNoService;
  // Zero stands for no number; out is written on success alone.
  if (element->window == 0) return nolu::native::kIdUnknown;
  *out = element->window;
  return nolu::native::kIdFound;
}

int nolu_ax_set_position(NoluAXElement* element, char* message, int message_len, double x,
                         double y) {
  return guarded_set(element, message, message_len, x, y, false,
                     [](nolu::platform::AccessibilityWindows& s, uint32_t id, double a, double b) {
                       return s.set_position(id, {a, b});
                     });
}

int nolu_ax_set_size(NoluAXElement* element, char* message, int message_len, double width,
                     double height) {
  return guarded_set(element, message, message_len, width, height, true,
                     [](nolu::platform::AccessibilityWindows& s, uint32_t id, double a, double b) {
                       return s.set_size(id, {a, b});
                     });
}

int nolu_ax_is_trusted(int prompt) { return nolu::native::is_trusted(g_bound.load(), prompt); }

}  // extern "C"

namespace nolu::native {

// An exception counts as not trusted, so a caller cannot tell it from a plain refusal.
int is_trusted(platform::AccessibilityWindows* service, int prompt) {
  if (service == nullptr) return 0;
  try {
    return service->is_trusted(prompt != 0) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

AccessibilityBinding::AccessibilityBinding(platform::AccessibilityWindows* service)
    : previous_(g_bound.exchange(service)) {}

// Puts back what was bound before, so nested bindings must end in reverse order; otherwise an
// ended binding's service would become current again.
AccessibilityBinding::~AccessibilityBinding() { g_bound.store(previous_); }

}  // namespace nolu::native
