#include "native_player/watchdog.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "native_player/decisions.h"

namespace nolu::native_player {
namespace {

std::atomic<std::size_t> g_live{0};

// Seconds the active slot has played without getting past the furthest
// point it reached: a picture that stands, or one that keeps falling back
// to the same key frame. Starts again with a new slot or transition.
double stuck_for(NativePlayer& p, double position, float rate, platform::MediaClock::Instant now) {
  std::optional<NativePlayer::Progress>& seen = p.progress;
  if (!(rate > 0) || !seen || seen->slot != p.active_slot ||
      seen->transition_id != p.transition_id || position > seen->position) {
    seen = NativePlayer::Progress{p.active_slot, p.transition_id, position, now};
    return 0;
  }
  return std::chrono::duration<double>(now - seen->since).count();
}

// Paused, or nothing loaded and no crossfade bringing something in.
bool nothing_to_watch(const NativePlayer& p) {
  return p.torn_down || p.paused || (!p.current_source && !p.crossfading);
}

}  // namespace

TickOutcome watchdog_tick(NativePlayer& p) {
  PlayerLock lock(p.mutex);
  if (!lock.ok() || p.torn_down) return TickOutcome{true, std::nullopt};
  if (nothing_to_watch(p)) {
    // The thread ends rather than wake up for nothing; playback starts it again.
    p.progress.reset();
    p.watchdog_running = false;
    return TickOutcome{true, std::nullopt};
  }
  if (p.crossfading || !p.current_source) {
    p.progress.reset();
    return {};
  }

  const unsigned a = p.active_slot;
  const unsigned o = 1 - a;
  PlayerSlot& active = p.slots[a];
  PlayerSlot& reserve = p.slots[o];
  const bool pending = p.pending_slot.has_value();

  const auto now = p.clock().now();
  WatchdogInput in;
  in.has_item = active.has_item();
  if (in.has_item) {
    in.duration = active.player->duration();
    in.position = active.player->current_time();
  }
  in.rate = active.player->rate();
  in.stuck_for = stuck_for(p, time_or_zero(in.position), rate_or_zero(in.rate), now);
  if (p.last_stall_restart)
    in.since_stall_restart = std::chrono::duration<double>(now - *p.last_stall_restart).count();

  LayerBlock block{p.transition_id, {}};
  const bool due = reserve_due(in);
  if (!pending && reserve.source != p.current_source) {
    // The reserve copy waits while the active slot plays without moving:
    // preparing it would take the decoding the active slot is short of.
    if (in.stuck_for == 0 && due) {
      const PlayerSource source = *p.current_source;
      // A failure is retried at the next tick.
      if (load_source_into_slot(p, o, source, block)) {
        set_slot_audio(*reserve.player, true, 0);
        block.opacity(slot_layer(o), kReserveOpacity);
      }
    }
  } else if (!pending && (due || time_or_zero(in.position) < kReserveReleaseAfter)) {
    in.reserve_ready = slot_is_ready(reserve);
  } else if (!pending) {
    // A copy far from its loop point (the slot a loop has left) is let go
    // of until it is due again.
    release_slot(p, o, block);
  }

  // Whatever the reserve slot is doing, a stopped active slot is seen to.
  switch (decide(in)) {
    case WatchdogAction::LoopCrossfade:
      p.crossfading = true;
      ++p.transition_id;
      return TickOutcome{false, CrossfadePlan{std::nullopt, a, o, p.transition_id}};
    case WatchdogAction::Rewind:
      rewind_player(*active.player);
      active.player->play();
      p.progress.reset();  // from the start again
      break;
    case WatchdogAction::StallRestart:
      p.last_stall_restart = now;
      active.player->play();
      break;
    case WatchdogAction::None: break;
  }
  release_with_layers(p, lock, block);
  return {};
}

void player_watchdog_loop(std::shared_ptr<NativePlayer> player) {
  platform::MediaClock& clock = player->clock();
  for (;;) {
    clock.sleep_for(kWatchdogTick);
    TickOutcome outcome = watchdog_tick(*player);
    if (outcome.end) break;
    // Its result is dropped: a failed loop is tried again later.
    if (outcome.loop) (void)crossfade_to_pending(player, *outcome.loop);
  }
  // Possibly the last reference: the layers leave the window now.
  player.reset();
}

void start_watchdog(std::shared_ptr<NativePlayer> player) {
  ++g_live;
  std::thread([player = std::move(player)]() mutable {
    player_watchdog_loop(std::move(player));
    --g_live;
  }).detach();
}

void keep_watching(NativePlayer& p) {
  if (p.watchdog_running || nothing_to_watch(p)) return;
  // The new thread sleeps a tick before it takes the lock held here.
  start_watchdog(p.shared_from_this());
  p.watchdog_running = true;
}

std::size_t live_watchdogs() { return g_live.load(); }

}  // namespace nolu::native_player
