/*
 * Checks the C functions that wrap the accessibility service: the strings they return, their
 * status codes, and what they write through caller-supplied pointers. An element pairs a service
 * with a window number, so the tests build elements on a working fake, on a service that throws,
 * or on none. Tables then compare the status with the output. The last test covers the trust
 * query, which uses whichever service is currently bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "nolu_accessibility.h"
#include "platform/fake/accessibility_fake.h"

namespace nolu::native {
namespace {

using platform::fake::FakeAccessibility;

TEST(AccessibilityShims, AttributeNames) {
  EXPECT_STREQ(nolu_kAXWindowsAttribute(), "AXWindows");
  EXPECT_STREQ(nolu_kAXPositionAttribute(), "AXPosition");
  EXPECT_STREQ(nolu_kAXSizeAttribute(), "AXSize");
  EXPECT_STREQ(nolu_kAXMinimizedAttribute(), "AXMinimized");
  EXPECT_STREQ(nolu_kAXSubroleAttribute(), "AXSubrole");
  EXPECT_STREQ(nolu_kAXFullScreenAttribute(), "AXFullScreen");
  EXPECT_STREQ(nolu_kAXStandardWindowSubrole(), "AXStandardWindow");
  EXPECT_STREQ(nolu_kCGWindowNumber(), "kCGWindowNumber");
}

TEST(AccessibilityShims, WindowIdStatuses) {
  FakeAccessibility ax;
  // The three elements differ in one thing each: a service and a number, a number without a
  // service, and a service with number 0, which counts as having no number.
  NoluAXElement known{&ax, 77};
  NoluAXElement no_service{nullptr, 77};
  NoluAXElement unnumbered{&ax, 0};
  struct Case {
    const char* name;
    const NoluAXElement* element;
    bool give_out;
    int status;
    std::uint32_t out;
  };
  const Case cases[] = {
      {"found", &known, true, kIdFound, 77},
      {"null element leaves out alone", nullptr, true, kIdNullArgument, 5},
      {"null out", &known, false, kIdNullArgument, 5},
      {"nothing to ask", &no_service, true, kIdNoService, 5},
      {"no number", &unnumbered, true, kIdUnknown, 5},
  };
  for (const Case& c : cases) {
    // Starts at 5, a value no element carries, so any write on a failing path would show. Only the
    // "found" row changes it, to 77.
    std::uint32_t out = 5;
    EXPECT_EQ(nolu_ax_get_window_id(c.element, c.give_out ? &out : nullptr), c.status) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
}

// A service whose setters throw, as a misbehaving backend might.
class ThrowingWindows final : public platform::AccessibilityWindows {
 public:
  bool is_trusted(bool) override { throw std::runtime_error("trust store unreadable"); }
  Result<platform::ForeignWindowList> list_windows() override {
    return platform::ForeignWindowList{};
  }
  Status set_position(std::uint32_t, platform::Point) override {
    throw std::runtime_error("the position could not be applied because the window went away");
  }
  // Throws something that is not a std::exception and so has no what() text; the shim has to
  // report "unknown exception" for it.
  Status set_size(std::uint32_t, platform::Size) override { throw 42; }
};

TEST(AccessibilityShims, SetterStatusesAndMessages) {
  FakeAccessibility ax;
  platform::ForeignWindow window;
  window.id = 9;
  ax.set_windows({0, {window}});
  // Scripted for set_size on window 9 only, so set_position on the same window still succeeds.
  ax.fail("set_size", 9, "the window manager said no");
  ThrowingWindows throwing;
  NoluAXElement fine{&ax, 9};
  NoluAXElement thrower{&throwing, 9};
  const double nan = std::nan("");
  struct Case {
    const char* name;
    bool size;  // else position
    NoluAXElement* element;
    double a, b;
    // The length passed to the shim, not the real size of the array, which lets rows pretend the
    // buffer is short or has no room.
    int buffer_len;
    int status;
    std::string message;
  };
  // The length includes the terminating zero: with 12, eleven characters of the message fit,
  // giving "the positio". Bad values are turned down with a status but no message, unlike a
  // refusal by the service.
  const Case cases[] = {
      {"position set", false, &fine, 10, 20, 256, kSetOk, ""},
      {"null element", false, nullptr, 10, 20, 256, kSetNullElement, ""},
      {"not a number", false, &fine, nan, 20, 256, kSetBadValue, ""},
      {"empty size", true, &fine, 0, 20, 256, kSetBadValue, ""},
      {"refused, with the reason", true, &fine, 100, 200, 256, kSetRefused,
       "the window manager said no"},
      {"exception cut to the buffer", false, &thrower, 1, 2, 12, kSetException, "the positio"},
      {"exception without a reason", true, &thrower, 1, 2, 256, kSetException, "unknown exception"},
      {"exception with no buffer room writes nothing", true, &thrower, 1, 2, 0, kSetException, ""},
  };
  for (const Case& c : cases) {
    char buffer[256];
    // Zeroed for each row, so a shim that writes nothing leaves an empty string to compare, also
    // when the length is 0.
    std::memset(buffer, 0, sizeof buffer);
    const int status = c.size ? nolu_ax_set_size(c.element, buffer, c.buffer_len, c.a, c.b)
                              : nolu_ax_set_position(c.element, buffer, c.buffer_len, c.a, c.b);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(std::string(buffer), c.message) << c.name;
  }
  // Only the first row may have moved this window; the NaN row that followed must have left it at
  // 10.
  EXPECT_EQ(ax.window(9)->frame.x, 10);
  // A null buffer with a non-zero length must not be written to; the status alone still reports
  // the exception.
  EXPECT_EQ(nolu_ax_set_position(&thrower, nullptr, 256, 1, 2), kSetException);
}

TEST(AccessibilityShims, TrustFollowsTheBoundServiceAndNeverThrows) {
  EXPECT_EQ(nolu_ax_is_trusted(0), 0);  // nothing bound
  FakeAccessibility ax;
  {
    // The binding lasts for this block. Once it ends, the query answers 0 again, as it did before.
    AccessibilityBinding bound(&ax);
    EXPECT_EQ(nolu_ax_is_trusted(1), 1);
    ax.set_trusted(false);
    EXPECT_EQ(nolu_ax_is_trusted(0), 0);
    ThrowingWindows throwing;
    // Passes the service directly instead of going through the binding. The exception is turned
    // into "not trusted" and does not cross into the caller.
    EXPECT_EQ(is_trusted(&throwing, 1), 0);
  }
  EXPECT_EQ(nolu_ax_is_trusted(0), 0);
  // Only the two queries made while bound reached the fake, each with its prompt argument passed
  // on.
  EXPECT_EQ(ax.calls(), (std::vector<std::string>{"is_trusted prompt=1", "is_trusted prompt=0"}));
}

}  // namespace
}  // namespace nolu::native
