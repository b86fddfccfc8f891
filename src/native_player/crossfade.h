#pragma once
// Loading the next source and the crossfade between the two slots: start the
// incoming item under the outgoing one, wait until it really plays (the
// gate), let it settle, fade the outgoing layer out while the sound moves
// across, then swap the slots' roles. Any command that changes what plays
// raises the transition counter, which stops a running crossfade at its next
// step.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "native_player/player.h"

namespace nolu::native_player {

struct CrossfadePlan {
  // When present, the outgoing slot ends up holding this source, paused at
  // its start.
  std::optional<PlayerSource> next_source;
  unsigned from_slot = 0;
  unsigned to_slot = 1;
  // The player's counter right after the caller raised it.
  std::uint64_t transition_id = 0;
};

// Loads source: into the reserve slot as the pending item when something is
// on screen, else into the active slot, shown at once (paused). Takes the
// lock; main thread.
Status prepare_next_source(NativePlayer& p, const PlayerSource& source);

// Stops a running crossfade; the reserve slot is paused at its start. Lock
// held; layer changes into block.
void cancel_crossfade(NativePlayer& p, LayerBlock& block);

// The crossfade as a machine of steps, each taking the player's lock only
// for itself. The caller has set `crossfading` and raised the counter into
// the plan.
class Crossfade {
 public:
  Crossfade(std::shared_ptr<NativePlayer> player, CrossfadePlan plan);

  enum class Phase { Start, Baseline, Gate, Fade, Finish, Done };
  struct Step {
    bool done = false;
    std::chrono::milliseconds wait{0};  // before the next step, when not done
    Status result;                      // when done
  };

  // Runs one step.
  Step step();
  Phase phase() const { return phase_; }

 private:
  Step wait(std::chrono::milliseconds d) { return Step{false, d, {}}; }
  Step finish_with(Status result);
  bool stale() const;  // lock held
  Step start();
  Step baseline();
  Step gate();
  Step fade();
  Step finish();

  std::shared_ptr<NativePlayer> player_;
  CrossfadePlan plan_;
  Phase phase_ = Phase::Start;
  double baseline_ = 0;
  platform::MediaClock::Instant gate_start_{};
  std::optional<platform::MediaClock::Instant> fade_start_;
  float last_volume_ = 1.0f;
  bool last_muted_ = false;
};

// Runs a whole crossfade on this thread, sleeping between steps (the
// watchdog's loop crossfade).
Status crossfade_to_pending(std::shared_ptr<NativePlayer> player, CrossfadePlan plan);

// Runs a crossfade on the main loop: steps without a wait run back to back,
// the others in timer callbacks, so the loop is never blocked. done gets the
// result once, on the main thread.
void crossfade_on_main_loop(std::shared_ptr<NativePlayer> player, CrossfadePlan plan,
                            std::function<void(Status)> done);

}  // namespace nolu::native_player
