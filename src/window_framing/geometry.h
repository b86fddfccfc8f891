#pragma once
// Where a window goes when it is framed: pure decisions, no window system.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"

namespace nolu::window_framing {

using platform::Point;
using platform::Rect;
using platform::Size;

// A padding percentage as a fraction: clamped to 0..40, then / 100.
double padding_fraction(double percent);

// The part of screen a framed window may use: ph of its width off each side,
// pv of its height off top and bottom, never narrower or lower than 50.
Rect padded_area(const Rect& screen, double ph, double pv);

// The screen window overlaps most; the earlier one on ties, the first when it
// overlaps none. screens must not be empty.
std::size_t choose_screen(const std::vector<Rect>& screens, const Rect& window);

// Size steps of a window's client area (terminals resize by character cells);
// the outer frame adds the decorations to it.
struct SizeSteps {
  Size increment{1, 1};
  Size base{0, 0};
  platform::FrameExtents extents;
};

struct Fit {
  std::size_t screen = 0;
  Rect area;    // padded area of that screen
  Rect target;  // where the window goes
  bool pos_changed = false;
  bool size_changed = false;
  bool changed() const { return pos_changed || size_changed; }
};

// Shrinks window to the padded area of its screen and moves it inside; a
// change of 2 points or less does not count. A window that shrinks by steps
// gets the largest stepped size that fits. screens must not be empty.
Fit plan_fit(const std::vector<Rect>& screens, const Rect& window, double ph, double pv,
             const SizeSteps& steps = {});

enum class SkipReason { NotInCurrentSpace, MinimizedOrFullscreen, NonStandardSubrole, NotSettable };
const char* reason_text(SkipReason reason);

// The window numbers on screen now: windows on the current desktop or on all.
std::set<std::uint32_t> on_screen_window_numbers(const platform::ForeignWindowList& list);

// Why window is left alone, or nullopt when it is framed. wid: its number, if
// known. A known number must be on screen; an unknown one passes only when
// nothing is known to be on screen.
std::optional<SkipReason> skip_reason(const platform::ForeignWindow& window,
                                      std::optional<std::uint32_t> wid,
                                      const std::set<std::uint32_t>& on_screen);

}  // namespace nolu::window_framing
