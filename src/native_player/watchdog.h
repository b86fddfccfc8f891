#pragma once
// Each player's watchdog: every 80 ms it keeps a copy of the current source
// loaded in the reserve slot, loops the video (a crossfade into that copy
// shortly before the end, or a rewind when the copy is not ready) and
// restarts a player that stopped in the middle, at most once per second. A
// slot that plays without getting further for half a second counts as
// stopped, and after a second and a half it goes on to the next loop. It
// leaves the player alone while it is paused, is crossfading or has nothing
// loaded. While an item is pending it only keeps the active slot
// going (rewind or restart): the pending slot is the command's. It runs only
// while there is something to watch: a paused player or one with nothing
// loaded has no watchdog thread, and every step that may start playback
// starts one again.
#include <cstddef>
#include <memory>
#include <optional>

#include "native_player/crossfade.h"

namespace nolu::native_player {

struct TickOutcome {
  bool end = false;                   // torn down or poisoned: the thread ends
  std::optional<CrossfadePlan> loop;  // a loop crossfade to run now, lock not held
};

// One tick's work after its sleep.
TickOutcome watchdog_tick(NativePlayer& p);

// The thread's body: sleep, tick, run a loop crossfade when asked; ends at the
// first tick that finds the player torn down or with nothing to watch,
// dropping its reference.
void player_watchdog_loop(std::shared_ptr<NativePlayer> player);

// Starts the detached watchdog thread with its own reference.
void start_watchdog(std::shared_ptr<NativePlayer> player);

// Starts the watchdog unless one runs or there is nothing to watch. The
// caller holds the player's lock: a tick ends the thread under the same lock,
// so a start is never lost between a tick's decision and the thread's end.
// Called by every step that may leave the player playing: load, play and the
// end of a crossfade.
void keep_watching(NativePlayer& p);

// Watchdog threads started and not yet ended.
std::size_t live_watchdogs();

}  // namespace nolu::native_player
