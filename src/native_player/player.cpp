/*
 * Builds a window's pair of players and their layers, guards them with a lock that remembers
 * failures, and carries out the changes made to them. A step takes PlayerLock, talks to the
 * players directly and only notes its layer changes in a LayerBlock; release_with_layers then ends
 * the step and brings the block to the layers. The block's transition counter lets a late one be
 * dropped. stop_players first sets closing, which wakes a thread waiting for its layers, then
 * takes the lock and lets layers go before players.
 */
#include "native_player/player.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/main_thread.h"
#include "native_player/decisions.h"
#include "platform/window.h"

namespace nolu::native_player {

// ---- lock

PlayerLock::PlayerLock(PlayerMutex& mutex)
    : mutex_(mutex), exceptions_(std::uncaught_exceptions()) {
  mutex_.mutex_.lock();
  if (mutex_.poisoned_) {
    // held_ stays false here, so neither the destructor nor unlock() releases the mutex a second
    // time.
    mutex_.mutex_.unlock();
    return;
  }
  held_ = true;
}

PlayerLock::~PlayerLock() {
  if (!held_) return;
  // Leaving by an exception: the fields may be half changed.
  if (std::uncaught_exceptions() > exceptions_) mutex_.poisoned_ = true;
  mutex_.mutex_.unlock();
}

void PlayerLock::unlock() {
  if (!held_) return;
  // Cleared before the mutex goes, so the destructor skips its own unlock; ok() is false from here
  // on.
  held_ = false;
  mutex_.mutex_.unlock();
}

// ---- registry

Result<std::shared_ptr<NativePlayer>> find_player(NativePlayerState& state,
                                                  const std::string& label) {
  std::shared_ptr<NativePlayer> player;
  {
    // The reference is copied under the registry's lock, so the player outlives its removal from
    // the map by another command.
    std::lock_guard lock(state.mutex);
    auto it = state.players.find(label);
    if (it != state.players.end()) player = it->second;
  }
  if (!player) return make_error("native player not set up for " + label);
  return player;
}

// ---- making

Result<std::shared_ptr<NativePlayer>> create_native_player(const std::string& label,
                                                           platform::Window* window,
                                                           platform::MediaBackend* media,
                                                           platform::MainLoop& loop) {
  if (!window) return make_error(label + " window not found");
  if (!media) return make_error("video playback is not available on this system");
  Result<platform::VideoContent*> content = media->content(*window);
  if (!content) return make_error(content.error());

  // Built up in a player of its own: whatever was inserted before a failure
  // leaves the window again when it goes.
  auto player = std::make_shared<NativePlayer>(label, *media, loop);
  const double zs[2] = {kActiveZ, kReserveZ};
  for (unsigned i = 0; i < 2; ++i) {
    PlayerSlot& slot = player->slots[i];
    slot.player = media->create_player();
    if (!slot.player) return make_error("Failed to create AVPlayer");
    slot.layer = (*content)->add_player_layer(*slot.player, zs[i], kReserveOpacity);
    if (!slot.layer) return make_error("Failed to create AVPlayerLayer");
  }
  player->backing_layer = (*content)->add_backing_layer(kBackingZ, 1.0f);
  if (!player->backing_layer) return make_error("CALayer.layer returned null");
  return player;
}

}  // namespace nolu::native_player

namespace nolu::native_player {

NativePlayer::NativePlayer(std::string label, platform::MediaBackend& media,
                           platform::MainLoop& loop)
    : label_(std::move(label)), media_(media), clock_(media.clock()), loop_(loop) {}

NativePlayer::~NativePlayer() {
  // Taken out of the slots first: the layers must be gone before the players they show are
  // released further down.
  std::unique_ptr<platform::VideoLayer> layers[3] = {
      std::move(slots[0].layer), std::move(slots[1].layer), std::move(backing_layer)};
  if (layers[0] || layers[1] || layers[2]) {
    Result<bool> removed = run_on_main_thread(loop_, [&layers] {
      for (auto& layer : layers) layer.reset();
      return true;
    });
    // The main loop is gone: the layers cannot be touched any more.
    if (!removed)
      for (auto& layer : layers) (void)layer.release();
  }
  // Players may be null here, after stop_players or when create_native_player failed halfway.
  for (PlayerSlot& slot : slots) {
    if (!slot.player) continue;
    slot.player->pause();
    slot.player.reset();
  }
}

platform::VideoLayer* NativePlayer::layer(LayerId id) {
  switch (id) {
    case LayerId::Slot0: return slots[0].layer.get();
    case LayerId::Slot1: return slots[1].layer.get();
    case LayerId::Backing: return backing_layer.get();
  }
  return nullptr;
}

}  // namespace nolu::native_player

namespace nolu::native_player {

// ---- slot operations

Status load_source_into_slot(NativePlayer& p, unsigned slot, const PlayerSource& source,
                             LayerBlock& block) {
  std::optional<std::string> location = p.media().location(source.text, source.is_url);
  if (!location) return make_error("Failed to create NSURL from: " + source.text);
  PlayerSlot& s = p.slots[slot];
  // Both steps that can fail come before the first change to the slot's audio, layer or source.
  if (!s.player->replace_item(*location)) return make_error("Failed to create AVPlayerItem");
  s.player->pause();
  s.player->seek(0);
  block.opacity(slot_layer(slot), kReserveOpacity);
  s.player->set_muted(true);
  s.player->set_volume(0);
  // Recorded last, so source names only an item that was really put in.
  s.source = source;
  return {};
}

void apply_slot_layering(NativePlayer& p, LayerBlock& block) {
  const unsigned a = p.active_slot;
  const unsigned o = 1 - a;
  block.z(slot_layer(a), kActiveZ);
  block.z(slot_layer(o), kReserveZ);
  // With slot 1 active and loaded and slot 0 empty, slot 1 gets z -1 and opacity 1, slot 0 gets z
  // -2 and opacity 0.
  block.opacity(slot_layer(a), p.slots[a].has_item() ? 1.0f : 0.0f);
  block.opacity(slot_layer(o), p.slots[o].has_item() ? kReserveOpacity : 0.0f);
  set_slot_audio(*p.slots[a].player, p.muted, p.target_volume);
  set_slot_audio(*p.slots[o].player, true, 0);
}

void release_slot(NativePlayer& p, unsigned slot, LayerBlock& block) {
  PlayerSlot& s = p.slots[slot];
  s.player->release_item();
  // An empty source differs from current_source, which is how do_play sees that the reserve needs
  // loading again.
  s.source.reset();
  block.opacity(slot_layer(slot), 0.0f);
}

bool reserve_copy_due(const PlayerSlot& active) {
  WatchdogInput in;
  in.has_item = active.has_item();
  if (in.has_item) {
    in.duration = active.player->duration();
    in.position = active.player->current_time();
  }
  return reserve_due(in);
}

bool slot_is_ready(const PlayerSlot& slot) {
  if (!slot.has_item()) return false;
  if (slot.player->item_ready() || (slot.layer && slot.layer->ready_for_display())) return true;
  // Movement is the last sign tried: 0.02 s counts as ready, 0.005 s and NaN do not.
  const double t = slot.player->current_time();
  return std::isfinite(t) && t > 0.01;
}

void set_slot_audio(platform::VideoPlayer& player, bool muted, float volume) {
  player.set_muted(muted);
  player.set_volume(muted ? 0.0f : std::max(volume, 0.0f));
}

void rewind_player(platform::VideoPlayer& player) { player.seek(0); }

// ---- layer blocks

void apply_layers(NativePlayer& p, const LayerBlock& block) {
  for (const LayerOp& op : block.ops) {
    platform::VideoLayer* layer = p.layer(op.layer);
    if (!layer) continue;
    if (op.kind == LayerOp::Kind::Opacity)
      layer->set_opacity(static_cast<float>(op.value));
    else
      layer->set_z(op.value);
  }
}

void apply_layers_guarded(NativePlayer& p, const LayerBlock& block) {
  PlayerLock lock(p.mutex);
  if (!lock.ok()) return;
  // A block noted at counter 7 is dropped once the counter stands at 8: a newer transition owns
  // the layers by then.
  if (p.torn_down || p.transition_id != block.transition_id) return;
  apply_layers(p, block);
}

void release_with_layers(NativePlayer& p, PlayerLock& lock, const LayerBlock& block) {
  // Posting and waiting here would block the main thread on itself, so the layers are changed
  // directly.
  if (p.loop().is_main_thread()) {
    if (lock.ok()) apply_layers(p, block);
    lock.unlock();
    return;
  }
  lock.unlock();
  if (block.ops.empty()) return;
  // Shared with the posted task, which can still run after closing has ended the wait and this
  // frame is gone.
  auto applied = std::make_shared<bool>(false);  // guarded by handoff_mutex
  {
    std::lock_guard handoff(p.handoff_mutex);
    if (p.closing) return;
  }
  p.loop().post([weak = p.weak_from_this(), block, applied] {
    std::shared_ptr<NativePlayer> player = weak.lock();
    if (!player) return;
    apply_layers_guarded(*player, block);
    {
      std::lock_guard handoff(player->handoff_mutex);
      *applied = true;
    }
    player->handoff_done.notify_all();
  });
  std::unique_lock handoff(p.handoff_mutex);
  // The flag is this call's own, so a wake meant for another waiter, or a task that finished
  // before the wait began, is handled correctly.
  p.handoff_done.wait(handoff, [&] { return *applied || p.closing; });
}

void stop_players(NativePlayerState& state) {
  std::vector<std::shared_ptr<NativePlayer>> players;
  {
    std::lock_guard map_lock(state.mutex);
    for (auto& [label, player] : state.players) players.push_back(std::move(player));
    // Emptied under the registry's lock, which is then free while the players are torn down one by
    // one.
    state.players.clear();
  }
  for (const std::shared_ptr<NativePlayer>& player : players) {
    NativePlayer& p = *player;
    {
      std::lock_guard handoff(p.handoff_mutex);
      // Set before the player's lock is asked for, so a thread waiting in release_with_layers is
      // let go without the main loop having to run its task.
      p.closing = true;
    }
    p.handoff_done.notify_all();
    PlayerLock lock(p.mutex);
    if (!lock.ok()) continue;
    p.torn_down = true;
    p.paused = true;
    p.crossfading = false;
    p.pending_slot.reset();
    // Layers go before players, as in the destructor, which then finds nothing left to hand to the
    // main thread.
    for (PlayerSlot& slot : p.slots) slot.layer.reset();
    p.backing_layer.reset();
    for (PlayerSlot& slot : p.slots) {
      if (!slot.player) continue;
      slot.player->pause();
      slot.player.reset();
    }
  }
}

}  // namespace nolu::native_player
