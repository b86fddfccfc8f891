#pragma once
// Protocol errors of our own X connections, kept per connection instead of
// going to the process-wide handler (which GDK owns and which would print or
// end the process). Each connection is used by one thread at a time.
#include <X11/Xlib.h>

#include <optional>

namespace nolu::platform::x11 {

struct ProtocolError {
  int code = 0;     // BadAccess, BadWindow, ...
  int request = 0;  // major opcode of the failed request
  unsigned long resource = 0;
};

// Opens a connection whose errors are kept for take_error. Null on failure.
Display* open_private_display();
void close_private_display(Display* display);

// Makes a round trip so every error of the requests sent so far has arrived,
// then hands over (and forgets) the first of them.
std::optional<ProtocolError> sync_and_take_error(Display* display);

}  // namespace nolu::platform::x11
