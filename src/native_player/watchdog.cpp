#include "native_player/watchdog.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "native_player/decisions.h"

namespace nolu::native_player {
namespace {

std::atomic<std::size_t> g_live{0};

}  // namespace

TickOutcome watchdog_tick(NativePlayer& p) {
  PlayerLock lock(p.mutex);
  if (!lock.ok() || p.torn_down) return TickOutcome{true, std::nullopt};
  if (p.crossfading || p.pending_slot || p.paused || !p.current_source) return {};

  const unsigned a = p.active_slot;
  const unsigned o = 1 - a;
  PlayerSlot& active = p.slots[a];
  PlayerSlot& reserve = p.slots[o];

  if (reserve.source != p.current_source) {
    LayerBlock block{p.transition_id, {}};
    const PlayerSource source = *p.current_source;
    // A failure is retried at the next tick.
    if (load_source_into_slot(p, o, source, block)) {
      set_slot_audio(*reserve.player, true, 0);
      block.opacity(slot_layer(o), kReserveOpacity);
    }
    release_with_layers(p, lock, block);
    return {};
  }

  const auto now = p.clock().now();
  WatchdogInput in;
  in.has_item = active.has_item();
  if (in.has_item) {
    in.duration = active.player->duration();
    in.position = active.player->current_time();
  }
  in.rate = active.player->rate();
  in.reserve_ready = slot_is_ready(reserve);
  if (p.last_stall_restart)
    in.since_stall_restart = std::chrono::duration<double>(now - *p.last_stall_restart).count();

  switch (decide(in)) {
    case WatchdogAction::LoopCrossfade:
      p.crossfading = true;
      ++p.transition_id;
      return TickOutcome{false, CrossfadePlan{std::nullopt, a, o, p.transition_id}};
    case WatchdogAction::Rewind:
      rewind_player(*active.player);
      active.player->play();
      break;
    case WatchdogAction::StallRestart:
      p.last_stall_restart = now;
      active.player->play();
      break;
    case WatchdogAction::None:
      break;
  }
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

std::size_t live_watchdogs() { return g_live.load(); }

}  // namespace nolu::native_player
