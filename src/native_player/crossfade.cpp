/*
 * Loads the next source into a player slot and moves picture and sound from one slot to the other.
 * prepare_next_source fills the reserve slot; a Crossfade then runs start, baseline, gate, fade
 * and finish, and finish swaps the slots' roles. The same machine is driven by a sleeping loop in
 * crossfade_to_pending or by timers in crossfade_on_main_loop. Since the lock is dropped between
 * steps, the player's transition_id is compared with the plan's to notice that a command has
 * stepped in.
 */
#include "native_player/crossfade.h"

#include <cmath>
#include <cstdio>

#include "native_player/decisions.h"
#include "native_player/watchdog.h"

namespace nolu::native_player {

using std::chrono::duration;
using std::chrono::milliseconds;

Status prepare_next_source(NativePlayer& p, const PlayerSource& source) {
  PlayerLock lock(p.mutex);
  if (!lock.ok()) return make_error(kPoisonedLock);
  LayerBlock block;
  cancel_crossfade(p, block);
  // Has to follow the cancel, which raises the counter; read earlier, the block would carry an
  // outdated number.
  block.transition_id = p.transition_id;
  Status loaded;
  if (p.active().has_item()) {
    // There are two slots, so 1 minus the active index is the other one: 0 gives 1, 1 gives 0.
    const unsigned t = 1 - p.active_slot;
    loaded = load_source_into_slot(p, t, source, block);
    if (loaded) {
      p.pending_slot = t;
      block.opacity(slot_layer(t), kReserveOpacity);
      // Muted and at zero volume, the waiting item stays silent until a crossfade raises it.
      set_slot_audio(*p.slots[t].player, true, 0);
    }
  } else {
    // With nothing loaded there is nothing to fade from, so the source becomes current at once and
    // no slot is left pending.
    loaded = load_source_into_slot(p, p.active_slot, source, block);
    if (loaded) {
      p.current_source = source;
      p.pending_slot.reset();
      apply_slot_layering(p, block);
    }
  }
  keep_watching(p);
  release_with_layers(p, lock, block);
  return loaded;
}

void cancel_crossfade(NativePlayer& p, LayerBlock& block) {
  // This makes a running machine stale. It may be waiting in a sleep or a timer, and finds out
  // when it next compares the counters under the lock.
  ++p.transition_id;
  p.crossfading = false;
  platform::VideoPlayer& other = *p.reserve().player;
  other.pause();
  other.seek(0);
  apply_slot_layering(p, block);
}

// ---- the machine

Crossfade::Crossfade(std::shared_ptr<NativePlayer> player, CrossfadePlan plan)
    : player_(std::move(player)), plan_(std::move(plan)) {}

// Enters Done, so a further step() reports done again with an empty status and touches no player.
Crossfade::Step Crossfade::finish_with(Status result) {
  phase_ = Phase::Done;
  return Step{true, milliseconds(0), std::move(result)};
}

bool Crossfade::stale() const {
  return player_->torn_down || player_->transition_id != plan_.transition_id;
}

Crossfade::Step Crossfade::step() {
  switch (phase_) {
    case Phase::Start: return start();
    case Phase::Baseline: return baseline();
    case Phase::Gate: return gate();
    case Phase::Fade: return fade();
    case Phase::Finish: return finish();
    case Phase::Done: break;
  }
  return finish_with({});
}

Crossfade::Step Crossfade::start() {
  NativePlayer& p = *player_;
  PlayerLock lock(p.mutex);
  if (!lock.ok()) return finish_with(make_error(kPoisonedLock));
  if (stale()) return finish_with({});
  PlayerSlot& in = p.slots[plan_.to_slot];
  PlayerSlot& out = p.slots[plan_.from_slot];
  // The incoming layer goes fully opaque under the still opaque outgoing one.
  LayerBlock block{plan_.transition_id, {}};
  block.z(slot_layer(plan_.to_slot), kReserveZ);
  block.z(slot_layer(plan_.from_slot), kActiveZ);
  block.opacity(slot_layer(plan_.to_slot), 1.0f);
  block.opacity(slot_layer(plan_.from_slot), 1.0f);
  set_slot_audio(*out.player, p.muted, p.target_volume);
  in.player->set_muted(p.muted);
  // The incoming item plays from silence; its sound rises in fade() as the outgoing one falls.
  in.player->set_volume(0);
  in.player->play();
  last_volume_ = p.target_volume;
  last_muted_ = p.muted;
  release_with_layers(p, lock, block);
  phase_ = Phase::Baseline;
  return wait(milliseconds(0));
}

Crossfade::Step Crossfade::baseline() {
  NativePlayer& p = *player_;
  {
    PlayerLock lock(p.mutex);
    if (!lock.ok()) return finish_with(make_error(kPoisonedLock));
    const PlayerSlot& in = p.slots[plan_.to_slot];
    // An empty slot passes NAN, which gate_baseline answers with the bare margin.
    baseline_ = gate_baseline(in.has_item(), in.has_item() ? in.player->current_time() : NAN);
  }
  // The time limit counts from here, after the baseline was taken.
  gate_start_ = p.clock().now();
  phase_ = Phase::Gate;
  return wait(milliseconds(0));
}

Crossfade::Step Crossfade::gate() {
  NativePlayer& p = *player_;
  bool open = false;
  {
    PlayerLock lock(p.mutex);
    if (!lock.ok()) return finish_with(make_error(kPoisonedLock));
    if (stale()) return finish_with({});
    const PlayerSlot& in = p.slots[plan_.to_slot];
    const bool ready = slot_is_ready(in);
    const float rate = in.player->rate();
    const double position = in.has_item() ? time_or_zero(in.player->current_time()) : 0.0;
    open = gate_open(ready, rate, position, baseline_);
  }
  // Past kGateLimit the fade goes ahead even with the gate closed, so an item that reports no
  // progress cannot hold the crossfade forever.
  if (!open && p.clock().now() - gate_start_ < kGateLimit) return wait(kGatePoll);
  phase_ = Phase::Fade;
  return wait(kSettle);
}

Crossfade::Step Crossfade::fade() {
  NativePlayer& p = *player_;
  const auto now = p.clock().now();
  // Set on the first fade step and not in gate(), so the settling wait does not count as progress.
  if (!fade_start_) fade_start_ = now;
  PlayerLock lock(p.mutex);
  if (!lock.ok()) return finish_with(make_error(kPoisonedLock));
  if (stale()) return finish_with({});
  PlayerSlot& in = p.slots[plan_.to_slot];
  PlayerSlot& out = p.slots[plan_.from_slot];
  const double length = fade_length(out.has_item() ? out.player->duration() : NAN);
  // Progress follows the clock and not the number of steps, so a late step jumps ahead and the
  // fade still ends on time. With a length of 2 s, 0.5 s gives t = 0.25, and 2 s or more gives 1.
  const double t = fade_progress(duration<double>(now - *fade_start_).count(), length);
  // Read again at each step, so a volume or mute change made during the fade takes effect at the
  // next one.
  last_volume_ = p.target_volume;
  last_muted_ = p.muted;
  const FadeLevels levels = fade_levels(t, last_volume_, last_muted_);
  // Both volumes under the lock, so a command's volume never lands between.
  out.player->set_muted(last_muted_);
  out.player->set_volume(levels.outgoing_volume);
  in.player->set_muted(last_muted_);
  in.player->set_volume(levels.incoming_volume);
  LayerBlock block{plan_.transition_id, {}};
  block.opacity(slot_layer(plan_.from_slot), levels.outgoing_opacity);
  release_with_layers(p, lock, block);
  if (t < 1.0) return wait(kFadeStep);
  phase_ = Phase::Finish;
  return wait(milliseconds(0));
}

Crossfade::Step Crossfade::finish() {
  NativePlayer& p = *player_;
  PlayerLock lock(p.mutex);
  if (!lock.ok()) return finish_with(make_error(kPoisonedLock));
  // Whoever changed the player meanwhile has set it up as it must be.
  if (stale()) return finish_with({});
  const unsigned to = plan_.to_slot;
  const unsigned from = plan_.from_slot;
  PlayerSlot& in = p.slots[to];
  PlayerSlot& out = p.slots[from];
  LayerBlock block{plan_.transition_id, {}};

  out.player->pause();
  rewind_player(*out.player);
  block.opacity(slot_layer(from), 0.0f);
  block.opacity(slot_layer(to), 1.0f);
  set_slot_audio(*out.player, true, 0);
  set_slot_audio(*in.player, last_muted_, last_volume_);
  // The roles change under the same lock as the audio and source, so no other lock holder sees a
  // half-made swap. The swap comes before the reserve copy is loaded, and holds even if that load
  // fails.
  p.active_slot = to;
  p.current_source = in.source;
  p.pending_slot.reset();
  p.crossfading = false;

  if (plan_.next_source && !reserve_copy_due(in)) {
    // Far from the loop point: the old video goes now, and the copy of the
    // new one comes when it is due.
    release_slot(p, from, block);
  } else if (plan_.next_source) {
    Status loaded;
    // When the outgoing slot already holds the wanted source, the load is skipped and the default
    // status counts as success, leaving just the rewind.
    if (out.source != plan_.next_source)
      loaded = load_source_into_slot(p, from, *plan_.next_source, block);
    if (loaded) {
      out.player->pause();
      rewind_player(*out.player);
      block.opacity(slot_layer(from), kReserveOpacity);
      set_slot_audio(*out.player, true, 0);
    } else {
      // The new video plays; only its reserve copy is missing, and the
      // watchdog loads that again at its next tick.
      std::fprintf(stderr, "[nolu] reserve copy not loaded: %s\n", loaded.error().c_str());
    }
  }
  block.z(slot_layer(to), kActiveZ);
  block.z(slot_layer(from), kReserveZ);
  keep_watching(p);
  release_with_layers(p, lock, block);
  return finish_with({});
}

// ---- drivers

Status crossfade_to_pending(std::shared_ptr<NativePlayer> player, CrossfadePlan plan) {
  // Taken before player is moved into the crossfade, which leaves the pointer empty.
  platform::MediaClock& clock = player->clock();
  Crossfade crossfade(std::move(player), std::move(plan));
  for (;;) {
    Crossfade::Step s = crossfade.step();
    if (s.done) return s.result;
    if (s.wait.count() > 0) clock.sleep_for(s.wait);
  }
}

namespace {

// One crossfade in progress on the main loop. The pending timer's closure holds a share of it,
// which keeps it alive between steps.
struct MainLoopRun {
  Crossfade crossfade;
  platform::MainLoop& loop;
  std::function<void(Status)> done;

  static void go(const std::shared_ptr<MainLoopRun>& run) {
    for (;;) {
      Crossfade::Step s = run->crossfade.step();
      if (s.done) {
        // Moved out first, so the run no longer holds the callback while it executes.
        auto done = std::move(run->done);
        done(std::move(s.result));
        return;
      }
      if (s.wait.count() > 0) {
        run->loop.add_timeout(s.wait, [run] { go(run); });
        return;
      }
    }
  }
};

}  // namespace

// The first steps run inside this call, so done can be called before it returns, for example when
// start() finds the plan stale.
void crossfade_on_main_loop(std::shared_ptr<NativePlayer> player, CrossfadePlan plan,
                            std::function<void(Status)> done) {
  platform::MainLoop& loop = player->loop();
  auto run = std::make_shared<MainLoopRun>(
      MainLoopRun{Crossfade(std::move(player), std::move(plan)), loop, std::move(done)});
  MainLoopRun::go(run);
}

}  // namespace nolu::native_player
