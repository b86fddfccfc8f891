#pragma once
// One window's two-slot video player: its record, its lock, the registry
// lookup, and the slot and layer operations the crossfade, the watchdog and
// the commands are built from.
//
// Threads: commands and the play crossfade run on the main thread; each
// player's watchdog runs on its own thread. Lock order: the registry's lock
// before a player's lock. Nobody waits for the main thread while holding
// either: off the main thread a step does its player calls under the lock,
// releases it, then hands its layer changes to the main thread as one
// guarded block (dropped when the player was torn down or its transition
// counter moved meanwhile).
#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/main_loop.h"
#include "platform/media.h"

namespace nolu::native_player {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

// What a slot plays: a file path or a URL, as loaded.
struct PlayerSource {
  std::string text;
  bool is_url = false;
  bool operator==(const PlayerSource&) const = default;
};

struct PlayerSlot {
  std::optional<PlayerSource> source;             // what was last loaded here
  std::unique_ptr<platform::VideoPlayer> player;  // never replaced
  std::unique_ptr<platform::VideoLayer> layer;    // never replaced
  bool has_item() const { return player && player->has_item(); }
};

// Layer positions: active slot, reserve slot, black backing.
inline constexpr double kActiveZ = -1;
inline constexpr double kReserveZ = -2;
inline constexpr double kBackingZ = -50;

// A mutex that stays unusable once an exception left a section it guarded.
class PlayerMutex {
 public:
  bool poisoned() const { return poisoned_; }

 private:
  friend class PlayerLock;
  std::mutex mutex_;
  bool poisoned_ = false;  // written and read with mutex_ held
};

// Holds a player's lock for a scope. ok() is false when the lock is poisoned
// (it is then already released).
class PlayerLock {
 public:
  explicit PlayerLock(PlayerMutex& mutex);
  ~PlayerLock();
  PlayerLock(const PlayerLock&) = delete;
  PlayerLock& operator=(const PlayerLock&) = delete;
  bool ok() const { return held_; }
  void unlock();

 private:
  PlayerMutex& mutex_;
  bool held_ = false;
  int exceptions_ = 0;
};

enum class LayerId : unsigned { Slot0 = 0, Slot1 = 1, Backing = 2 };
inline LayerId slot_layer(unsigned slot) { return slot == 0 ? LayerId::Slot0 : LayerId::Slot1; }

struct LayerOp {
  enum class Kind { Opacity, Z };
  LayerId layer;
  Kind kind;
  double value;
  bool operator==(const LayerOp&) const = default;
};

// The layer changes of one step, with the transition counter the step saw.
struct LayerBlock {
  std::uint64_t transition_id = 0;
  std::vector<LayerOp> ops;
  void opacity(LayerId layer, float value) {
    ops.push_back({layer, LayerOp::Kind::Opacity, value});
  }
  void z(LayerId layer, double value) { ops.push_back({layer, LayerOp::Kind::Z, value}); }
};

}  // namespace nolu::native_player

namespace nolu::native_player {

class NativePlayer : public std::enable_shared_from_this<NativePlayer> {
 public:
  using PlayerMutex = native_player::PlayerMutex;
  using PlayerSlot = native_player::PlayerSlot;
  using PlayerSource = native_player::PlayerSource;
  using LayerId = native_player::LayerId;

  NativePlayer(std::string label, platform::MediaBackend& media, platform::MainLoop& loop);
  // Removes the layers on the main thread (waiting for it when called
  // elsewhere, with no lock held), then pauses and releases the players.
  ~NativePlayer();
  NativePlayer(const NativePlayer&) = delete;
  NativePlayer& operator=(const NativePlayer&) = delete;

  const std::string& label() const { return label_; }
  platform::MediaBackend& media() const { return media_; }
  platform::MainLoop& loop() const { return loop_; }
  // Kept from the start: a watchdog may wake after the media service is gone.
  platform::MediaClock& clock() const { return clock_; }

  PlayerMutex mutex;

  // ---- guarded by mutex
  std::array<PlayerSlot, 2> slots;
  unsigned active_slot = 0;
  std::optional<unsigned> pending_slot;  // always the slot that is not active
  std::optional<PlayerSource> current_source;
  std::uint64_t transition_id = 0;
  bool crossfading = false;
  float target_volume = 1.0f;
  bool muted = false;
  bool paused = false;
  bool torn_down = false;
  // A watchdog thread is alive and will tick again. Set by whoever starts
  // one, cleared by the tick that ends it, both under the lock.
  bool watchdog_running = false;
  std::unique_ptr<platform::VideoLayer> backing_layer;
  std::optional<platform::MediaClock::Instant> last_stall_restart;
  // The furthest point the watchdog saw the active slot reach, and since
  // when it has not got past it.
  struct Progress {
    unsigned slot;
    std::uint64_t transition_id;
    double position;
    platform::MediaClock::Instant since;
  };
  std::optional<Progress> progress;

  // Hand-over of layer changes from another thread to the main thread.
  // Its own lock: closing wakes whoever waits, so nobody waits for a main
  // loop that no longer runs.
  std::mutex handoff_mutex;
  std::condition_variable handoff_done;
  bool closing = false;  // guarded by handoff_mutex

  PlayerSlot& active() { return slots[active_slot]; }
  PlayerSlot& reserve() { return slots[1 - active_slot]; }
  platform::VideoLayer* layer(LayerId id);

 private:
  std::string label_;
  platform::MediaBackend& media_;
  platform::MediaClock& clock_;
  platform::MainLoop& loop_;
};

// Every window's player, by window label: state shared by the commands.
struct NativePlayerState {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<NativePlayer>> players;
};

}  // namespace nolu::native_player

namespace nolu::native_player {

// The player of label (held by reference, no lock taken), or
// "native player not set up for <label>".
Result<std::shared_ptr<NativePlayer>> find_player(NativePlayerState& state,
                                                  const std::string& label);

// Makes the player of the window: two slots (z -1 and -2) and the black
// backing, in the window's content area. Main thread. On failure nothing
// stays in the window.
Result<std::shared_ptr<NativePlayer>> create_native_player(const std::string& label,
                                                           platform::Window* window,
                                                           platform::MediaBackend* media,
                                                           platform::MainLoop& loop);

// ---- slot operations; the caller holds the player's lock. Layer changes go
// into block.

// Loads source into slot: paused at its start, muted, layer at 0.001. On an
// error the slot keeps its item and source.
Status load_source_into_slot(NativePlayer& p, unsigned slot, const PlayerSource& source,
                             LayerBlock& block);
// Steady layout: active slot at z -1, opaque when it has an item; the other
// at z -2, nearly transparent when loaded; audio on the active slot only.
void apply_slot_layering(NativePlayer& p, LayerBlock& block);
// Lets go of slot's item and source; its layer shows nothing.
void release_slot(NativePlayer& p, unsigned slot, LayerBlock& block);
// The reserve copy of what the active slot plays is needed now (reserve_due).
bool reserve_copy_due(const PlayerSlot& active);
bool slot_is_ready(const PlayerSlot& slot);
void set_slot_audio(platform::VideoPlayer& player, bool muted, float volume);
void rewind_player(platform::VideoPlayer& player);

// Applies block to the layers at once. Main thread, player's lock held.
void apply_layers(NativePlayer& p, const LayerBlock& block);
// Main thread: takes the lock and applies block only while the player is not
// torn down and its counter still has the block's value.
void apply_layers_guarded(NativePlayer& p, const LayerBlock& block);
// Ends a step's critical section. On the main thread the changes are made
// before the lock goes; elsewhere the lock is released first and the main
// thread applies them guarded, this thread waiting for it (or for closing).
void release_with_layers(NativePlayer& p, PlayerLock& lock, const LayerBlock& block);

// At exit, on the main thread while the media service and the main loop
// still exist: every player is taken out of the registry, torn down and its
// layers and players released now. Their watchdogs end at their next tick
// without touching the main loop or the media service again.
void stop_players(NativePlayerState& state);

}  // namespace nolu::native_player
