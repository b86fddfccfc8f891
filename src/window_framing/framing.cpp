/*
 * Carries out the fits that the geometry functions plan. For other programs' windows it lists them
 * once, filters each through skip_reason, plans a target from the listed frame and applies it
 * through the accessibility calls, counting the outcome. Our own window takes the same plan but is
 * read and changed through its Window object, whose size setter needs a conversion from outer to
 * client size.
 */
#include "window_framing/framing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "nolu_accessibility.h"
#include "window_framing/geometry.h"

namespace nolu::window_framing {
namespace {

// Whole values print without decimals, others with at most two: 12.5 gives "12.5", 3.001 becomes
// "3.00" and then "3". Whole numbers below 1e15 return before the trimming, so 100 keeps its
// zeros.
std::string num(double value) {
  char buf[64];
  if (std::nearbyint(value) == value && std::abs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.2f", value);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string optional_number(std::optional<std::uint32_t> n) {
  return n ? "Some(" + std::to_string(*n) + ")" : "None";
}

const char* flag(bool b) { return b ? "true" : "false"; }

// Sets target on the window in the order that survives size limits tied to
// the position: size, position, size again. True when any call went through.
bool apply_fit(NoluAXElement& element, const Fit& fit, std::string& failure) {
  char message[256];
  bool any = false;
  // One success is enough for the result, and just the first failure is kept, since later ones
  // often follow from it.
  auto note = [&](int status) {
    if (status == native::kSetOk) {
      any = true;
    } else if (failure.empty()) {
      failure =
          "status " + std::to_string(status) + (message[0] ? std::string(": ") + message : "");
    }
  };
  auto size = [&] {
    // Cleared before each call, so that text left by an earlier call is not attached to a later
    // failure.
    std::memset(message, 0, sizeof message);
    note(nolu_ax_set_size(&element, message, sizeof message, fit.target.width, fit.target.height));
  };
  auto position = [&] {
    std::memset(message, 0, sizeof message);
    note(nolu_ax_set_position(&element, message, sizeof message, fit.target.x, fit.target.y));
  };
  // The second size call asks again once the window stands at its new place, where a limit that
  // cut the first one may no longer apply. Fits without a change were dropped by the caller, so
  // the other branch is a pure move.
  if (fit.size_changed) {
    size();
    if (fit.pos_changed) position();
    size();
  } else {
    position();
  }
  return any;
}

}  // namespace

// Two passes put the primary first and keep the given order otherwise. choose_screen falls back to
// index 0, so a window that overlaps no screen goes to the primary one.
std::vector<platform::Rect> screen_frames(const std::vector<platform::Screen>& screens) {
  std::vector<platform::Rect> out;
  for (const auto& s : screens)
    if (s.primary) out.push_back(s.work_area);
  for (const auto& s : screens)
    if (!s.primary) out.push_back(s.work_area);
  return out;
}

Result<FramingCounts> frame_windows_blocking(platform::AccessibilityWindows& windows,
                                             const std::vector<platform::Rect>& screens, double ph,
                                             double pv, int own_pid, const DebugSink& debug) {
  // plan_fit indexes into screens without a check, so an empty list has to stop here.
  if (screens.empty()) return make_error("no_screens");
  if (debug) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const Rect& s = screens[i];
      debug("[frame] screen[" + std::to_string(i) + "] x=" + num(s.x) + " y=" + num(s.y) +
            " w=" + num(s.width) + " h=" + num(s.height));
    }
  }
  FramingCounts counts;
  auto list = windows.list_windows();
  if (!list) {
    if (debug) debug("[frame] window list unavailable: " + list.error());
    return counts;
  }
  // Built from the whole list before the loop, because skip_reason treats an empty set differently
  // from a set that lacks the window.
  const std::set<std::uint32_t> ids = on_screen_window_numbers(*list);
  if (debug)
    debug("[frame] on_screen_ids count=" + std::to_string(ids.size()) +
          " resolver=" + flag(!ids.empty()));

  for (const platform::ForeignWindow& w : list->windows) {
    // Our own windows count neither as reshaped nor as skipped. An own_pid of 0 or less turns this
    // filter off.
    if (own_pid > 0 && w.pid == own_pid) continue;
    NoluAXElement element{&windows, w.id};
    std::optional<std::uint32_t> wid;
    // wid stays empty unless the lookup reports kIdFound; a number left behind by another status
    // is not used.
    if (std::uint32_t number = 0; nolu_ax_get_window_id(&element, &number) == native::kIdFound)
      wid = number;
    auto skip = [&](const std::string& reason) {
      ++counts.skipped;
      if (debug)
        debug("[frame] skip pid=" + std::to_string(w.pid) + " wid=" + optional_number(wid) +
              " reason=" + reason);
    };
    if (auto reason = skip_reason(w, wid, ids)) {
      skip(reason_text(*reason));
      continue;
    }
    const Fit fit =
        plan_fit(screens, w.frame, ph, pv, SizeSteps{w.size_increment, w.base_size, w.extents});
    if (debug) {
      const Rect& p = w.frame;
      const Rect& q = fit.target;
      const Rect& a = fit.area;
      debug("[frame] pid=" + std::to_string(w.pid) + " wid=" + optional_number(wid) + " pos=(" +
            num(p.x) + "," + num(p.y) + ") size=(" + num(p.width) + "," + num(p.height) +
            ") -> pos=(" + num(q.x) + "," + num(q.y) + ") size=(" + num(q.width) + "," +
            num(q.height) + ") frame=(" + num(a.x) + "," + num(a.y) + "," + num(a.width) + "," +
            num(a.height) + ") pos_changed=" + flag(fit.pos_changed) +
            " size_changed=" + flag(fit.size_changed));
    }
    // Adds to skipped directly, without a reason line: the trace above already shows both changes
    // as false.
    if (!fit.changed()) {
      ++counts.skipped;
      continue;
    }
    std::string failure;
    // Partial success counts as reshaped, and its failure text is dropped. From here each examined
    // window has added to exactly one of the two counts.
    if (apply_fit(element, fit, failure)) {
      ++counts.reshaped;
    } else {
      skip("set_failed (" + failure + ")");
    }
  }
  return counts;
}

int fit_window_to_monitor(platform::Window& window, const std::vector<platform::Rect>& screens,
                          double ph, double pv) {
  if (screens.empty()) return 0;
  const platform::Point p = window.outer_position();
  const platform::Size outer = window.outer_size();
  const platform::Size inner = window.inner_size();
  const Fit fit = plan_fit(screens, Rect{p.x, p.y, outer.width, outer.height}, ph, pv);
  if (!fit.changed()) return 0;
  // The size setter takes the client area: the decorations come off the
  // outer target, so the frame read and the frame set are the same kind.
  const double deco_w = std::max(0.0, outer.width - inner.width);
  // With an outer size of 1000x700 and an inner one of 990x670 the decorations are 10 and 30, so a
  // target of 800x600 asks for a client area of 790x570. The lower bounds keep decorations from
  // going negative and the client area from falling below 1.
  const double deco_h = std::max(0.0, outer.height - inner.height);
  const platform::Size client{std::max(1.0, fit.target.width - deco_w),
                              std::max(1.0, fit.target.height - deco_h)};
  // The first refusal ends the fit: the window is not counted as reshaped.
  if (fit.size_changed && !window.set_size(client)) return 0;
  // Same size, position, size order as apply_fit, but stricter: there one success is enough, here
  // one refusal gives 0.
  if (fit.pos_changed && !window.set_position({fit.target.x, fit.target.y})) return 0;
  if (fit.size_changed && !window.set_size(client)) return 0;
  return 1;
}

}  // namespace nolu::window_framing
