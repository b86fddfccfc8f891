#pragma once
// Framing: every ordinary window of other programs on the current desktop is
// fitted into the padded area of the screen it mostly lies on; then our own
// main window the same way.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/window.h"

namespace nolu::window_framing {

struct FramingCounts {
  std::uint32_t reshaped = 0;  // windows moved or resized
  std::uint32_t skipped = 0;   // windows examined and left alone
};

// Receives "[frame] ..." trace lines; empty when nobody asked for them.
using DebugSink = std::function<void(const std::string&)>;

// The usable part of each screen, the primary screen first.
std::vector<platform::Rect> screen_frames(const std::vector<platform::Screen>& screens);

// The pass over other programs' windows (the windows of own_pid are left to
// fit_window_to_monitor). Blocks on the window system: keep it off the main
// thread. "no_screens" when screens is empty; a window list that cannot be
// read gives (0, 0). A window counts as reshaped only when one of its moves
// or resizes went through.
Result<FramingCounts> frame_windows_blocking(platform::AccessibilityWindows& windows,
                                             const std::vector<platform::Rect>& screens, double ph,
                                             double pv, int own_pid, const DebugSink& debug);

// Fits our own window (shown or not) the same way. Main thread. 1 when it was
// changed, 0 when it already fitted, there are no screens or a change failed.
int fit_window_to_monitor(platform::Window& window, const std::vector<platform::Rect>& screens,
                          double ph, double pv);

}  // namespace nolu::window_framing
