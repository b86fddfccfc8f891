#pragma once
// Exported C functions over the accessibility-windows service: attribute
// names, window numbers, position and size setters that never let an
// exception out, and the trust check. Every failure is a status code; none of
// them raises, logs or aborts. Any thread.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef NOLU_EXPORT
#define NOLU_EXPORT __attribute__((visibility("default")))
#endif

// One window of another application.
typedef struct NoluAXElement NoluAXElement;

NOLU_EXPORT const char* nolu_kAXWindowsAttribute(void);
NOLU_EXPORT const char* nolu_kAXPositionAttribute(void);
NOLU_EXPORT const char* nolu_kAXSizeAttribute(void);
NOLU_EXPORT const char* nolu_kAXMinimizedAttribute(void);
NOLU_EXPORT const char* nolu_kAXSubroleAttribute(void);
NOLU_EXPORT const char* nolu_kAXFullScreenAttribute(void);
NOLU_EXPORT const char* nolu_kAXStandardWindowSubrole(void);
NOLU_EXPORT const char* nolu_kCGWindowNumber(void);

// 0 found (out written), 1 element or out is null, 2 the element has no
// window service to ask, 3 the window has no number.
NOLU_EXPORT int nolu_ax_get_window_id(const NoluAXElement* element, uint32_t* out);

// 0 set, 1 element is null, 2 the value is not a usable point or size, 3 the
// window service refused, 4 an exception was raised. For 3 and 4 the reason
// goes into message (when not null and message_len > 0), cut to fit and
// always terminated.
NOLU_EXPORT int nolu_ax_set_position(NoluAXElement* element, char* message, int message_len,
                                     double x, double y);
NOLU_EXPORT int nolu_ax_set_size(NoluAXElement* element, char* message, int message_len,
                                 double width, double height);

// 1 when this process may move other applications' windows, else 0 (also
// when no window service is bound). prompt != 0 asks the user when not yet.
NOLU_EXPORT int nolu_ax_is_trusted(int prompt);

#ifdef __cplusplus
}  // extern "C"

namespace nolu::platform {
class AccessibilityWindows;
}

struct NoluAXElement {
  nolu::platform::AccessibilityWindows* service = nullptr;
  uint32_t window = 0;
};

namespace nolu::native {

enum WindowIdStatus { kIdFound = 0, kIdNullArgument = 1, kIdNoService = 2, kIdUnknown = 3 };
enum SetStatus {
  kSetOk = 0,
  kSetNullElement = 1,
  kSetBadValue = 2,
  kSetRefused = 3,
  kSetException = 4
};

// The trust check of service, never throwing; 0 for a null service.
int is_trusted(nolu::platform::AccessibilityWindows* service, int prompt);

// Binds nolu_ax_is_trusted to service for the binding's life.
class AccessibilityBinding {
 public:
  explicit AccessibilityBinding(nolu::platform::AccessibilityWindows* service);
  ~AccessibilityBinding();
  AccessibilityBinding(const AccessibilityBinding&) = delete;
  AccessibilityBinding& operator=(const AccessibilityBinding&) = delete;

 private:
  nolu::platform::AccessibilityWindows* previous_;
};

}  // namespace nolu::native
#endif
