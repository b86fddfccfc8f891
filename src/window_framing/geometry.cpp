/*
 * Pure calculation behind framing: which screen a window belongs to, where it should go, and
 * whether it may be touched at all. plan_fit picks the screen with the largest overlap, pads it,
 * shrinks the window to fit, rounds to the window's size steps and only then places it, since the
 * position depends on the final size. Nothing here keeps state or calls the window system.
 */
#include "window_framing/geometry.h"

#include <algorithm>
#include <cmath>

namespace nolu::window_framing {
namespace {

constexpr double kMinAreaSide = 50;
// A difference of exactly 2 still counts as no change, which keeps nearly fitting windows from
// being nudged on every run.
constexpr double kTolerance = 2;

double overlap(double a, double a_len, double b, double b_len) {
  return std::min(a + a_len, b + b_len) - std::max(a, b);
}

// The largest stepped outer length not above wanted, when the window shrank.
double stepped(double wanted, double current, double increment, double base, double decorations) {
  // Steps count from the base client size, without decorations. Wanted 800, current 1000,
  // increment 9, base 4, decorations 10: the client is 790, 87 whole steps make 783, and the
  // result is 797.
  if (wanted >= current || increment <= 1) return wanted;
  const double client = wanted - decorations;
  if (client < base) return wanted;
  return base + std::floor((client - base) / increment) * increment + decorations;
}

// Moves start so that [start, start + len) ends inside the area, then starts inside it.
double place(double start, double len, double area_start, double area_len) {
  // The end is corrected first and the start last, so the start would win if both could not hold.
  // Start 900, length 400 in an area 50..1250 moves to 850.
  if (start + len > area_start + area_len) start = area_start + area_len - len;
  if (start < area_start) start = area_start;
  return start;
}

}  // namespace

double padding_fraction(double percent) {
  // clamp would let NaN through, and it would spread into every coordinate.
  if (std::isnan(percent)) return 0;
  // The cap of 40 per side leaves at least a fifth of the screen: 1000 wide gives 200.
  return std::clamp(percent, 0.0, 40.0) / 100.0;
}

Rect padded_area(const Rect& s, double ph, double pv) {
  return Rect{s.x + ph * s.width, s.y + pv * s.height,
              std::max(s.width - 2 * ph * s.width, kMinAreaSide),
              std::max(s.height - 2 * pv * s.height, kMinAreaSide)};
}

std::size_t choose_screen(const std::vector<Rect>& screens, const Rect& w) {
  std::size_t best = 0;
  double best_area = 0;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const Rect& s = screens[i];
    const double ox = overlap(s.x, s.width, w.x, w.width);
    const double oy = overlap(s.y, s.height, w.y, w.height);
    // Tested before multiplying, because two negative overlaps would give a positive area.
    const double area = ox <= 0 || oy <= 0 ? 0 : ox * oy;
    // Strictly greater, so a tie stays with the earlier screen.
    if (area > best_area) {
      best = i;
      best_area = area;
    }
  }
  return best;
}

Fit plan_fit(const std::vector<Rect>& screens, const Rect& w, double ph, double pv,
             const SizeSteps& steps) {
  Fit fit;
  fit.screen = choose_screen(screens, w);
  // Needs at least one screen: choose_screen returns 0 for an empty list too.
  const Rect a = padded_area(screens[fit.screen], ph, pv);
  fit.area = a;
  // Windows only shrink; one smaller than the area keeps its size.
  Size n{std::min(w.width, a.width), std::min(w.height, a.height)};
  n.width = stepped(n.width, w.width, steps.increment.width, steps.base.width,
                    steps.extents.left + steps.extents.right);
  n.height = stepped(n.height, w.height, steps.increment.height, steps.base.height,
                     steps.extents.top + steps.extents.bottom);
  fit.target = Rect{place(w.x, n.width, a.x, a.width), place(w.y, n.height, a.y, a.height), n.width,
                    n.height};
  fit.size_changed =
      std::max(std::abs(n.width - w.width), std::abs(n.height - w.height)) > kTolerance;
  fit.pos_changed =
      std::max(std::abs(fit.target.x - w.x), std::abs(fit.target.y - w.y)) > kTolerance;
  return fit;
}

const char* reason_text(SkipReason reason) {
  switch (reason) {
    case SkipReason::NotInCurrentSpace: return "not_in_current_space";
    case SkipReason::MinimizedOrFullscreen: return "minimized_or_fullscreen";
    case SkipReason::NonStandardSubrole: return "non_standard_subrole";
    case SkipReason::NotSettable: return "not_settable";
  }
  return "unknown";
}

std::set<std::uint32_t> on_screen_window_numbers(const platform::ForeignWindowList& list) {
  std::set<std::uint32_t> out;
  // A window without a desktop value counts as being on the current one; id 0 is left out.
  for (const platform::ForeignWindow& w : list.windows)
    if (w.id > 0 && (!w.desktop || *w.desktop == list.current_desktop)) out.insert(w.id);
  return out;
}

std::optional<SkipReason> skip_reason(const platform::ForeignWindow& w,
                                      std::optional<std::uint32_t> wid,
                                      const std::set<std::uint32_t>& on_screen) {
  // A known number must be in the set. An unknown one passes only when the set is empty, when
  // there is nothing to compare with. The first failing test below gives the reason.
  const bool member = wid ? (!on_screen.empty() && on_screen.count(*wid) > 0) : on_screen.empty();
  if (!member) return SkipReason::NotInCurrentSpace;
  if (w.minimized || w.fullscreen) return SkipReason::MinimizedOrFullscreen;
  if (!w.standard) return SkipReason::NonStandardSubrole;
  if (!w.movable || !w.resizable) return SkipReason::NotSettable;
  return std::nullopt;
}

}  // namespace nolu::window_framing
