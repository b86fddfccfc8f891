/*
 * Holds the player's arithmetic and choices as functions of their arguments alone, with no lock,
 * clock or player involved. The fade functions chain from length to progress to levels; measure()
 * derives the figures on which decide() and reserve_due() base the watchdog's choices. Media
 * values may be NaN or infinite, so they are brought to finite numbers first.
 */
#include "native_player/decisions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/media.h"

namespace nolu::native_player {

double fade_length(double outgoing_duration) {
  if (!std::isfinite(outgoing_duration) || outgoing_duration <= 0) return kMaxFade;
  return std::min(outgoing_duration / 3.0, kMaxFade);
}

double fade_progress(double elapsed, double length) {
  // Written as a negation so that NaN also ends the fade at once, as a zero length does.
  if (!(length > 0)) return 1.0;
  return std::clamp(elapsed / length, 0.0, 1.0);
}

float eased_progress(double t) {
  // A smooth step with zero slope at both ends, so the fade starts and stops gently: t = 0.25
  // gives about 0.10, t = 0.5 gives 0.5.
  const double e = t * t * t * (t * (6.0 * t - 15.0) + 10.0);
  return static_cast<float>(e);
}

FadeLevels fade_levels(double t, float volume, bool muted) {
  const float e = eased_progress(t);
  FadeLevels levels{};
  // The opacity stops at kOpacityFloor while the volumes go down to zero.
  levels.outgoing_opacity = std::clamp(1.0f - e, kOpacityFloor, 1.0f);
  levels.outgoing_volume = muted ? 0.0f : std::max(volume * (1.0f - e), 0.0f);
  levels.incoming_volume = muted ? 0.0f : std::max(volume * e, 0.0f);
  return levels;
}

double gate_baseline(bool has_item, double current_time) {
  if (!has_item || !std::isfinite(current_time)) return kStartMargin;
  // The margin makes the gate wait for playback to move past where it stood, not just for a rate
  // above zero.
  return std::max(current_time, 0.0) + kStartMargin;
}

bool gate_open(bool ready, float rate, double position, double baseline) {
  return ready && std::isfinite(rate) && rate > 0 && position >= baseline;
}

double time_or_zero(double seconds) {
  return std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
}

double duration_or_zero(double seconds) {
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

float rate_or_zero(float rate) { return std::isfinite(rate) ? rate : 0.0f; }

float clamp_unit(double value) {
  // NaN fails the comparison and becomes 0 along with negative values.
  if (!(value > 0)) return 0.0f;
  return static_cast<float>(std::min(value, 1.0));
}

double seek_target(double seconds) {
  if (!(seconds > 0)) return 0.0;
  return std::min(seconds, platform::kMaxMediaSeconds);
}

WatchdogMeasure measure(const WatchdogInput& in) {
  WatchdogMeasure m{};
  m.duration = in.has_item ? duration_or_zero(in.duration) : 0.0;
  m.position = in.has_item ? time_or_zero(in.position) : 0.0;
  m.rate = rate_or_zero(in.rate);
  m.stopped = m.rate <= 0 || in.stuck_for >= kStuckAfter;
  const double d = m.duration;
  m.lead = d > 0 ? std::min(d / 3.0, kMaxFade) : kMaxFade;
  m.remaining = d > 0 ? d - m.position : std::numeric_limits<double>::infinity();
  // Adds a margin of 0.08 to 0.25 s to the lead: a lead of 0.1 gives 0.18, 0.5 gives 0.675, and
  // 1.0 gives 1.25.
  m.threshold = m.lead + std::min(0.25, std::max(0.35 * m.lead, 0.08));
  // Three ways to be at the end. For 10 s these are position 9.88 or later, stopped at 8.8 or
  // later, or stuck for kGiveUpAfter anywhere past 0.01.
  m.at_end = d > 0 && (m.position >= std::max(d - 0.12, 0.0) ||
                       (m.stopped && m.position > 0.01 && m.position >= 0.88 * d) ||
                       (m.position > 0.01 && in.stuck_for >= kGiveUpAfter));
  return m;
}

WatchdogAction decide(const WatchdogInput& in) {
  const WatchdogMeasure m = measure(in);
  // Tested first, so a ready reserve wins over a rewind and the loop can begin while the video
  // still plays.
  if (in.reserve_ready && m.duration > 0 && m.position > 0 &&
      (m.remaining <= m.threshold || (m.stopped && m.at_end)))
    return WatchdogAction::LoopCrossfade;
  if (m.stopped && m.at_end) return WatchdogAction::Rewind;
  if (m.stopped && m.duration > 0 && m.position > 0.01 && !m.at_end) {
    // At most one restart per second; an absent value means there is none to wait for.
    if (!in.since_stall_restart || *in.since_stall_restart >= 1.0)
      return WatchdogAction::StallRestart;
  }
  return WatchdogAction::None;
}

bool reserve_due(const WatchdogInput& in) {
  const WatchdogMeasure m = measure(in);
  // An unknown duration leaves remaining infinite, so it needs its own test to count as due.
  return m.duration <= 0 || m.remaining <= m.threshold + kReserveLoadAhead;
}

unsigned reported_slot(unsigned active, std::optional<unsigned> pending, bool crossfading,
                       float pending_rate) {
  if (pending && (crossfading || (std::isfinite(pending_rate) && pending_rate > 0)))
    return *pending;
  return active;
}

// Compares whole components as spelled, so "/ab" is not within "/a", and the directory itself does
// not count as inside.
bool path_within(const std::filesystem::path& dir, const std::filesystem::path& path) {
  auto d = dir.begin();
  auto p = path.begin();
  for (; d != dir.end(); ++d, ++p) {
    // A trailing separator shows up as an empty last component.
    if (d->empty() && std::next(d) == dir.end()) break;
    if (p == path.end() || *d != *p) return false;
  }
  for (; p != path.end(); ++p)
    if (!p->empty()) return true;
  return false;
}

}  // namespace nolu::native_player
