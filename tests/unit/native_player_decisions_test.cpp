/*
 * Checks the pure decisions behind looping and crossfading video: how long a fade lasts, how
 * levels move during it, when it may start, and what the watchdog does about a player that nears
 * its end or stands still. The functions take plain numbers and return plain results, so tables of
 * inputs are enough and no player is needed. Lengths and thresholds build on each other: the fade
 * length gives the watchdog's lead, and the threshold built on it decides when a loop or a reserve
 * copy is due. Unusable numbers such as NaN and infinity run through most tables, since a player
 * may not know its duration yet.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "native_player/decisions.h"
#include "platform/media.h"

namespace nolu::native_player {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FadeLength, ThirdOfTheOutgoingDurationAtMostOneAndAHalfSeconds) {
  // At 4.5 s the third meets the cap, and 0.6 s gives 0.2. A duration that is zero, negative, NaN
  // or infinite gets the full 1.5 s, not a fade of no length.
  const struct {
    double duration;
    double length;
  } cases[] = {{30, 1.5}, {4.5, 1.5}, {3, 1.0},    {0.6, 0.2},
               {0, 1.5},  {-2, 1.5},  {kNaN, 1.5}, {kInf, 1.5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(fade_length(c.duration), c.length) << c.duration;
}

TEST(FadeCurve, QuinticSmoothstepMovesOpacityAndSoundTogether) {
  // Halfway the eased value is 0.5, so at volume 0.8 the outgoing picture is at 0.5 and both
  // sounds are at 0.4. Muting silences both sounds but leaves the opacity alone.
  const struct {
    double t;
    float volume;
    bool muted;
    FadeLevels levels;
  } cases[] = {
      {0.0, 1.0f, false, {1.0f, 1.0f, 0.0f}},
      {0.5, 1.0f, false, {0.5f, 0.5f, 0.5f}},
      {0.5, 0.8f, false, {0.5f, 0.4f, 0.4f}},
      {1.0, 0.8f, false, {kOpacityFloor, 0.0f, 0.8f}},  // the layer never goes below the floor
      {0.5, 1.0f, true, {0.5f, 0.0f, 0.0f}},
      {1.0, 0.0f, false, {kOpacityFloor, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    const FadeLevels got = fade_levels(c.t, c.volume, c.muted);
    EXPECT_FLOAT_EQ(got.outgoing_opacity, c.levels.outgoing_opacity) << c.t;
    EXPECT_FLOAT_EQ(got.outgoing_volume, c.levels.outgoing_volume) << c.t;
    EXPECT_FLOAT_EQ(got.incoming_volume, c.levels.incoming_volume) << c.t;
  }
  // Flat at both ends, and the two volumes always add up to the target.
  EXPECT_LT(eased_progress(0.05), 0.002f);
  // The curve 6t^5 - 15t^4 + 10t^3 gives about 0.0012 at 0.05, where a straight line would already
  // be at 0.05; the other end mirrors it.
  EXPECT_GT(eased_progress(0.95), 0.998f);
  // The step is 1/16, which binary floating point holds exactly, so t reaches 1.0 itself. That
  // last round also asks for progress at 1.0625, which must not fall back.
  for (double t = 0; t <= 1.0; t += 0.0625) {
    const FadeLevels l = fade_levels(t, 0.7f, false);
    EXPECT_NEAR(l.outgoing_volume + l.incoming_volume, 0.7f, 1e-6) << t;
    EXPECT_GE(eased_progress(t + 0.0625), eased_progress(t)) << t;
  }
}

TEST(FadeProgress, ElapsedOverLengthClampedToOne) {
  EXPECT_DOUBLE_EQ(fade_progress(0.5, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(fade_progress(2.0, 1.0), 1.0);
  // A fade of no length counts as finished at once, so the division by zero never reaches the
  // caller.
  EXPECT_DOUBLE_EQ(fade_progress(0.1, 0.0), 1.0);
}

TEST(CrossfadeGate, OpensOnceTheIncomingItemReallyPlaysPastItsStart) {
  // The baseline lies 0.04 s past the item's start. A negative or NaN start counts as 0, and with
  // false as the first argument the given 5.0 is ignored.
  EXPECT_DOUBLE_EQ(gate_baseline(true, 2.0), 2.04);
  EXPECT_DOUBLE_EQ(gate_baseline(true, -1.0), 0.04);
  EXPECT_DOUBLE_EQ(gate_baseline(true, kNaN), 0.04);
  EXPECT_DOUBLE_EQ(gate_baseline(false, 5.0), 0.04);
  // All three conditions must hold, and the position may equal the baseline. A NaN rate counts as
  // not playing, so the gate stays shut.
  const struct {
    bool ready;
    float rate;
    double position;
    bool open;
  } cases[] = {
      {true, 1.0f, 0.04, true}, {true, 1.0f, 0.039, false}, {false, 1.0f, 0.5, false},
      {true, 0.0f, 0.5, false}, {true, NAN, 0.5, false},    {true, 2.0f, 0.05, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gate_open(c.ready, c.rate, c.position, 0.04), c.open) << c.position << " " << c.rate;
}

TEST(WatchdogMeasure, LeadAndThresholdFollowTheDuration) {
  // The lead is the fade length for that duration, and the threshold adds a margin: 0.25 s for the
  // 30 s and 3 s videos, but only 0.08 s for the 0.6 s clip.
  const struct {
    double duration;
    double lead;
    double threshold;
  } cases[] = {
      {30, 1.5, 1.75}, {3, 1.0, 1.25}, {0.6, 0.2, 0.28}, {0, 1.5, 1.75}, {kNaN, 1.5, 1.75}};
  for (const auto& c : cases) {
    WatchdogInput in;
    in.has_item = true;
    in.duration = c.duration;
    in.position = 0.1;
    in.rate = 1;
    const WatchdogMeasure m = measure(in);
    EXPECT_NEAR(m.lead, c.lead, 1e-9) << c.duration;
    EXPECT_NEAR(m.threshold, c.threshold, 1e-9) << c.duration;
  }
}

TEST(ReserveCopy, NeededOnlyNearTheLoopPointOrWhenItIsUnknown) {
  // For 30 s the threshold is 1.75 s and the load-ahead 10 s, so the copy is due with 11.75 s
  // left, at 18.25. When the remaining time cannot be worked out, the answer is yes: an unneeded
  // copy costs less than a missing one at the loop point.
  const struct {
    bool has_item;
    double duration;
    double position;
    bool due;
  } cases[] = {
      {true, 30, 0, false},     // a long video just started
      {true, 30, 18.2, false},  // 11.8 s left: not yet
      {true, 30, 18.25, true},  // load-ahead plus the loop threshold left
      {true, 30, 29.9, true},   // past the threshold
      {true, 8, 0, true},       // shorter than the load-ahead: always held
      {true, kNaN, 5, true},    // no duration yet
      {true, kInf, 5, true},    // a live stream never loops; nothing to save
      {false, 30, 0, true},     // nothing known
  };
  for (const auto& c : cases) {
    WatchdogInput in;
    in.has_item = c.has_item;
    in.duration = c.duration;
    in.position = c.position;
    in.rate = 1;
    EXPECT_EQ(reserve_due(in), c.due) << c.duration << " at " << c.position;
  }
}

TEST(WatchdogRule, FirstRuleThatAppliesWins) {
  struct Case {
    const char* what;
    double duration;
    double position;
    float rate;
    bool reserve_ready;
    // Seconds since the last stall restart; empty means there has been none, so nothing holds back
    // the first one.
    std::optional<double> since_restart;
    WatchdogAction action;
    // Placed last with a default of 0, so rows about a moving picture can leave it out.
    double stuck_for = 0;
  };
  // At 30 s the threshold is 1.75: position 28.24 leaves 1.76 and nothing happens, while 28.26
  // leaves 1.74 and the loop starts. Without a ready copy a video near its end plays on and is
  // rewound only once it stops. Stopped at 88.5% counts as the end, at 87% as a stall. A stall is
  // restarted again only after a full second, but a picture that has stood for kGiveUpAfter loops
  // or rewinds regardless of that wait.
  const Case cases[] = {
      {"playing mid-video", 30, 10, 1, true, {}, WatchdogAction::None},
      {"just outside the threshold", 30, 28.24, 1, true, {}, WatchdogAction::None},
      {"inside the threshold", 30, 28.26, 1, true, {}, WatchdogAction::LoopCrossfade},
      {"short clip inside", 3, 1.76, 1, true, {}, WatchdogAction::LoopCrossfade},
      {"copy not ready near the end", 30, 29.0, 1, false, {}, WatchdogAction::None},
      {"copy not ready, at the end", 30, 29.95, 0, false, {}, WatchdogAction::Rewind},
      {"copy ready, stopped at the end", 30, 29.95, 0, true, {}, WatchdogAction::LoopCrossfade},
      {"stopped early at 88%", 10, 8.85, 0, false, {}, WatchdogAction::Rewind},
      {"stopped at 87% is a stall", 10, 8.7, 0, false, {}, WatchdogAction::StallRestart},
      {"stall, restarted 0.5 s ago", 30, 12, 0, true, 0.5, WatchdogAction::None},
      {"stall, restarted 1 s ago", 30, 12, 0, true, 1.0, WatchdogAction::StallRestart},
      {"stopped at the very start", 30, 0.01, 0, true, {}, WatchdogAction::None},
      {"no duration yet", kNaN, 5, 0, true, {}, WatchdogAction::None},
      {"live stream", kInf, 5, 0, true, {}, WatchdogAction::None},
      {"at position 0", 30, 0, 1, true, {}, WatchdogAction::None},
      // Playing, yet the picture stands: decoding fell behind.
      {"standing a little is still playing",
       8,
       4,
       1,
       false,
       {},
       WatchdogAction::None,
       kStuckAfter - 0.1},
      {"standing mid-video is a stall",
       8,
       4,
       1,
       false,
       {},
       WatchdogAction::StallRestart,
       kStuckAfter},
      {"standing near the end, no copy", 8, 7.2, 1, false, {}, WatchdogAction::Rewind, 1.5},
      {"standing near the end, copy ready",
       8,
       7.2,
       1,
       true,
       {},
       WatchdogAction::LoopCrossfade,
       1.5},
      {"standing, restarted 0.5 s ago", 8, 4, 1, false, 0.5, WatchdogAction::None,
       kGiveUpAfter - 0.1},
      {"standing in spite of restarts loops", 8, 4, 1, false, 0.5, WatchdogAction::Rewind,
       kGiveUpAfter},
      {"...into the copy when it is ready", 8, 4, 1, true, 0.5, WatchdogAction::LoopCrossfade,
       kGiveUpAfter},
  };
  for (const Case& c : cases) {
    WatchdogInput in;
    in.has_item = true;
    in.duration = c.duration;
    in.position = c.position;
    in.rate = c.rate;
    in.reserve_ready = c.reserve_ready;
    in.since_stall_restart = c.since_restart;
    in.stuck_for = c.stuck_for;
    EXPECT_EQ(decide(in), c.action) << c.what;
  }
  WatchdogInput empty;  // no item: nothing at all
  empty.duration = 30;
  empty.position = 29.9;
  // With no item the watchdog stays idle, whereas reserve_due answers yes in the same situation.
  EXPECT_EQ(decide(empty), WatchdogAction::None);
}

TEST(Readings, RawNumbersBecomeWhatThePagesSee) {
  // Pages get 0 for a time or rate that makes no sense, and an infinite duration is also shown as
  // 0, so a live stream looks like one of unknown length.
  EXPECT_EQ(time_or_zero(-0.5), 0.0);
  EXPECT_EQ(time_or_zero(kNaN), 0.0);
  EXPECT_EQ(time_or_zero(2.5), 2.5);
  EXPECT_EQ(duration_or_zero(kInf), 0.0);
  EXPECT_EQ(duration_or_zero(0.0), 0.0);
  EXPECT_EQ(duration_or_zero(12.0), 12.0);
  EXPECT_EQ(rate_or_zero(NAN), 0.0f);
  // NaN becomes silence. Comparisons with NaN are false, so an ordinary clamp would let it
  // through.
  const struct {
    double in;
    float out;
  } volumes[] = {{1.7, 1.0f}, {-0.2, 0.0f}, {0.5, 0.5f}, {kNaN, 0.0f}};
  for (const auto& v : volumes) EXPECT_EQ(clamp_unit(v.in), v.out) << v.in;
  // A seek target is never something a player cannot convert.
  const struct {
    // Targets too large, even infinite, stop at kMaxMediaSeconds, while negative ones and NaN go
    // to the start.
    double in;
    double out;
  } seeks[] = {{-3, 0},
               {kNaN, 0},
               {12.5, 12.5},
               {1e308, platform::kMaxMediaSeconds},
               {kInf, platform::kMaxMediaSeconds},
               {-kInf, 0}};
  for (const auto& t : seeks) EXPECT_EQ(seek_target(t.in), t.out) << t.in;
}

TEST(ReportedSlot, PendingSlotOnlyWhileItFadesInOrMoves) {
  // The arguments are the active slot, the pending one if there is any, whether a fade is running,
  // and the pending slot's rate. Without a pending slot the active one is reported.
  EXPECT_EQ(reported_slot(0, std::nullopt, false, 0), 0u);
  EXPECT_EQ(reported_slot(0, 1u, false, 0), 0u);  // waiting, paused
  EXPECT_EQ(reported_slot(0, 1u, true, 0), 1u);   // crossfading in
  EXPECT_EQ(reported_slot(1, 0u, false, 1), 0u);  // already moving
  // A NaN rate does not count as moving, so the active slot stays the reported one.
  EXPECT_EQ(reported_slot(1, 0u, false, NAN), 1u);
}

TEST(PathWithin, WholeComponentsOnly) {
  // "/data/videos2" begins with the same characters but is a different directory, so a plain
  // prefix test would wrongly accept it. The directory itself is not inside itself either.
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"/data/videos/a.mp4", true},
      {"/data/videos/sub/a.mp4", true},
      {"/data/videos", false},
      {"/data/videos2/a.mp4", false},
      {"/data/video", false},
      {"/data/a.mp4", false},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_within("/data/videos", c.path), c.inside) << c.path;
  // A trailing slash on the directory must not change the answer.
  EXPECT_TRUE(path_within("/data/videos/", "/data/videos/a.mp4"));
}

}  // namespace
}  // namespace nolu::native_player
