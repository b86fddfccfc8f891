#pragma once
// The player's decisions as pure functions: fade timing and curve, the
// crossfade gate, the watchdog's rule, and the small readings that turn a
// backend's raw numbers into what the pages see.
#include <chrono>
#include <filesystem>
#include <optional>

namespace nolu::native_player {

// ---- crossfade

inline constexpr double kStartMargin = 0.04;  // s past the incoming start
inline constexpr std::chrono::milliseconds kGatePoll{16};
inline constexpr std::chrono::milliseconds kGateLimit{1500};
inline constexpr std::chrono::milliseconds kSettle{140};
inline constexpr std::chrono::milliseconds kFadeStep{16};
inline constexpr double kMaxFade = 1.5;           // s
inline constexpr float kOpacityFloor = 0.001f;    // outgoing layer during the fade
inline constexpr float kReserveOpacity = 0.001f;  // a loaded slot that is not shown

// min(duration / 3, 1.5), or 1.5 when duration is not a finite number above 0.
double fade_length(double outgoing_duration);

// Progress 0..1 after elapsed seconds of a fade of length seconds.
double fade_progress(double elapsed, double length);

// Quintic smoothstep t^3 (6t^2 - 15t + 10), flat at both ends.
float eased_progress(double t);

struct FadeLevels {
  float outgoing_opacity;
  float outgoing_volume;
  float incoming_volume;
  bool operator==(const FadeLevels&) const = default;
};
// Layer opacity and the two volumes at progress t; the volumes add up to
// volume (both 0 when muted), the opacity never drops below the floor.
FadeLevels fade_levels(double t, float volume, bool muted);

// Where the incoming item must have got to before the fade starts.
double gate_baseline(bool has_item, double current_time);

// The gate opens once the incoming item is ready, moving and past baseline.
bool gate_open(bool ready, float rate, double position, double baseline);

// ---- watchdog

inline constexpr std::chrono::milliseconds kWatchdogTick{80};
// A playing slot whose picture has not moved for this long counts as stopped:
// its decoding fell behind and every late frame is being dropped.
inline constexpr double kStuckAfter = 0.5;  // s
// Standing this long in spite of restarts, it goes on to the next loop.
inline constexpr double kGiveUpAfter = 1.5;  // s

struct WatchdogInput {
  bool has_item = false;
  double duration = 0;  // raw seconds (NaN, inf allowed)
  double position = 0;  // raw seconds
  float rate = 0;       // raw
  bool reserve_ready = false;
  // Seconds it has played without getting past the furthest point reached.
  double stuck_for = 0;
  // Seconds since the last stall restart; none when there was none.
  std::optional<double> since_stall_restart;
};

struct WatchdogMeasure {
  double duration;   // D: 0 when not a finite number above 0
  double position;   // P
  float rate;        // r
  bool stopped;      // r <= 0, or playing without progress for kStuckAfter
  double lead;       // L
  double remaining;  // infinite without a duration
  double threshold;
  bool at_end;
};
WatchdogMeasure measure(const WatchdogInput& in);

enum class WatchdogAction { None, LoopCrossfade, Rewind, StallRestart };

// The reserve copy of a looping video is loaded this long before its loop
// point and let go of once the loop has crossed over: a copy waiting at its
// start holds a whole decoder, and a long video spends most of its time far
// from the loop point.
inline constexpr double kReserveLoadAhead = 10.0;  // s
// The copy a loop has just left goes only this far into the new loop, not
// at the seam, while the new copy starts.
inline constexpr double kReserveReleaseAfter = 3.0;  // s

// The reserve copy is needed now: the loop point is near, or where it lies
// is not known yet.
bool reserve_due(const WatchdogInput& in);
// The first rule that applies: loop by crossfade, loop by rewind, stall
// restart (at most once per whole second), nothing.
WatchdogAction decide(const WatchdogInput& in);

// ---- readings

// max(t, 0) when finite, else 0.
double time_or_zero(double seconds);
// d when a finite number above 0, else 0.
double duration_or_zero(double seconds);
// r when finite, else 0.
float rate_or_zero(float rate);
// Limited to 0..1 (NaN counts as 0).
float clamp_unit(double value);
// A seek's target: below 0 (and NaN) is the start, and nothing beyond what a
// player can convert.
double seek_target(double seconds);

// The slot whose numbers the status reports: the pending slot while it is
// crossfading in or already moving, else the active slot.
unsigned reported_slot(unsigned active, std::optional<unsigned> pending, bool crossfading,
                       float pending_rate);

// True when path lies strictly below dir, comparing whole path components
// (both already canonical).
bool path_within(const std::filesystem::path& dir, const std::filesystem::path& path);

}  // namespace nolu::native_player
