/*
 * Runs the commands for each window's player one after another, keyed by window label. A public
 * method puts a job in the label's lane; the job runs the matching do_ body, replies, and calls
 * done, which frees the lane for the next job. play differs in that its reply and done may come
 * later, when the crossfade reports back. A typical body finds the player, takes its lock, changes
 * fields and players, collects layer changes in a LayerBlock and ends with release_with_layers, so
 * nothing guarded may be touched after that call.
 */
#include "native_player/player_commands.h"

#include <cmath>
#include <exception>
#include <system_error>

#include "native_player/crossfade.h"
#include "native_player/decisions.h"
#include "native_player/player.h"
#include "native_player/watchdog.h"

namespace nolu::native_player {
namespace {

// An empty slot reads 0, and so does a loaded one whose time is NaN, so the value can go into JSON
// as it is.
double slot_time(const PlayerSlot& slot) {
  return slot.has_item() ? time_or_zero(slot.player->current_time()) : 0.0;
}
double slot_duration(const PlayerSlot& slot) {
  return slot.has_item() ? duration_or_zero(slot.player->duration()) : 0.0;
}

// Looks the player up and runs fn under its lock; the lookup keeps the
// player alive for the call.
template <class F>
Result<Json> with_locked_player(NativePlayerState& state, const std::string& label, F&& fn) {
  // player is declared before the lock, so the lock is released first on return, while the mutex
  // it refers to still exists.
  Result<std::shared_ptr<NativePlayer>> player = find_player(state, label);
  if (!player) return make_error(player.error());
  NativePlayer& p = **player;
  PlayerLock lock(p.mutex);
  if (!lock.ok()) return make_error(kPoisonedLock);
  // fn gets the lock itself, because release_with_layers must be able to let go of it before
  // waiting for the main thread.
  return fn(p, lock);
}

}  // namespace

// ---- lanes

void CommandLanes::submit(const std::string& key, Job job) {
  // The lane is made on first use of its key. A job submitted while another runs only joins the
  // queue, as drain returns at once.
  lanes_[key].jobs.push_back(std::move(job));
  drain(key);
}

std::size_t CommandLanes::waiting(const std::string& key) const {
  // Looked up with find, so asking does not create a lane. The running job has already left the
  // queue and is not counted.
  auto it = lanes_.find(key);
  return it == lanes_.end() ? 0 : it->second.jobs.size();
}

void CommandLanes::drain(const std::string& key) {
  Lane& lane = lanes_[key];  // map nodes stay put
  // Reached again from inside the loop when a job calls done at once or submits to its own lane.
  // Returning here leaves the work to the outer loop, so a hundred immediate jobs run in one loop
  // instead of nesting a hundred calls deep.
  if (lane.draining) return;
  lane.draining = true;
  std::exception_ptr failure;
  // Stops at a job that has returned without calling done; that done starts draining again later.
  while (!lane.busy && !lane.jobs.empty()) {
    Job job = std::move(lane.jobs.front());
    lane.jobs.pop_front();
    lane.busy = true;
    // One flag shared by every copy of done. Without it a second call could clear busy while a
    // later job is running, and two jobs of one lane would overlap.
    auto finished = std::make_shared<bool>(false);
    auto done = [this, key, finished] {
      if (*finished) return;
      *finished = true;
      lanes_[key].busy = false;
      drain(key);  // returns at once while the loop above still runs
    };
    try {
      job(done);
    } catch (...) {
      // The job failed outright: it is over, and the jobs behind it still
      // run; the failure goes on to the caller once the lane is drained.
      *finished = true;
      // The flag set just above turns a done kept by the failed job into a no-op, so it cannot
      // free the lane under its successor.
      lane.busy = false;
      // With several failures in one pass the first is kept, and the later ones are dropped.
      if (!failure) failure = std::current_exception();
    }
  }
  // Reset before rethrowing, or the lane would refuse to drain from then on.
  lane.draining = false;
  if (failure) std::rethrow_exception(failure);
}

// ---- commands

PlayerCommands::PlayerCommands(PlayerEnv env) : env_(std::move(env)) {}

PlayerCommands::~PlayerCommands() {
  // The players are torn down here, before env_ and the lanes are destroyed with the other
  // members.
  if (env_.state) stop_players(*env_.state);
}

void PlayerCommands::run(const std::string& label, shell::Reply reply,
                         std::function<Result<Json>()> body) {
  // Both callables are moved into the job, since it may wait in the lane long after run has
  // returned.
  lanes_.submit(label, [reply = std::move(reply), body = std::move(body)](CommandLanes::Done done) {
    // A body that throws answers its own caller, like any other failure.
    auto answer = [&]() -> Result<Json> {
      try {
        return body();
      } catch (const std::exception& e) {
        return make_error(e.what());
      }
    };
    // The reply goes out before done, so answers leave in the order of the commands. Whatever is
    // thrown here, or by a body as something other than std::exception, reaches drain, which
    // counts the job as over.
    reply(answer());
    done();
  });
}

void PlayerCommands::setup(const std::string& label, shell::Reply reply) {
  // label is captured by value here and in the methods below, because the caller's string may be
  // gone when the job starts.
  run(label, std::move(reply), [this, label] { return do_setup(label); });
}
void PlayerCommands::teardown(const std::string& label, shell::Reply reply) {
  run(label, std::move(reply), [this, label] { return do_teardown(label); });
}
void PlayerCommands::load(const std::string& label, const std::string& path, shell::Reply reply) {
  run(label, std::move(reply), [this, label, path] { return do_load(label, path); });
}
void PlayerCommands::load_url(const std::string& label, const std::string& url,
                              shell::Reply reply) {
  run(label, std::move(reply), [this, label, url] { return do_load_url(label, url); });
}
void PlayerCommands::play(const std::string& label, shell::Reply reply) {
  // Not built on run, which calls done as soon as the body returns. A seek submitted right after
  // play thus waits until do_play has given its answer, even when that comes from the main loop.
  lanes_.submit(label, [this, label, reply = std::move(reply)](CommandLanes::Done done) {
    do_play(label, [reply, done](Result<Json> result) {
      reply(std::move(result));
      done();
    });
  });
}
void PlayerCommands::pause(const std::string& label, shell::Reply reply) {
  run(label, std::move(reply), [this, label] { return do_pause(label); });
}
void PlayerCommands::seek(const std::string& label, double time, shell::Reply reply) {
  run(label, std::move(reply), [this, label, time] { return do_seek(label, time); });
}
void PlayerCommands::set_volume(const std::string& label, double volume, shell::Reply reply) {
  run(label, std::move(reply), [this, label, volume] { return do_set_volume(label, volume); });
}
void PlayerCommands::set_muted(const std::string& label, bool muted, shell::Reply reply) {
  run(label, std::move(reply), [this, label, muted] { return do_set_muted(label, muted); });
}
void PlayerCommands::get_status(const std::string& label, shell::Reply reply) {
  run(label, std::move(reply), [this, label] { return do_get_status(label); });
}
void PlayerCommands::get_debug_state(const std::string& label, shell::Reply reply) {
  run(label, std::move(reply), [this, label] { return do_get_debug_state(label); });
}
void PlayerCommands::hide_layers(const std::string& label, shell::Reply reply) {
  run(label, std::move(reply), [this, label] { return do_hide_layers(label); });
}
void PlayerCommands::show_layers(const std::string& label, shell::Reply reply) {
  run(label, std::move(reply), [this, label] { return do_show_layers(label); });
}

// ---- bodies

Result<Json> PlayerCommands::do_setup(const std::string& label) {
  NativePlayerState& state = *env_.state;
  // Held until the new player is in the map, so a lookup from another thread sees the old player
  // or the finished new one, not the gap between.
  std::lock_guard map_lock(state.mutex);
  if (auto it = state.players.find(label); it != state.players.end()) {
    // Declared before the lock below and so destroyed after it: if this is the last reference, the
    // player goes only once its mutex is free.
    std::shared_ptr<NativePlayer> old = std::move(it->second);
    state.players.erase(it);
    // Not paused: it plays on until its watchdog lets the last reference go.
    PlayerLock lock(old->mutex);
    // From now on apply_layers_guarded drops blocks meant for the old player.
    if (lock.ok()) old->torn_down = true;
  }
  // On the main thread already: nothing waits while the map's lock is held.
  Result<std::shared_ptr<NativePlayer>> made = create_native_player(
      label, env_.window ? env_.window(label) : nullptr, env_.media, *env_.loop);
  // The old player has left the map by now, so after a failure the label has none and other
  // commands report it as not set up.
  if (!made) return make_error(made.error());
  // No watchdog yet: a new player has nothing to watch until it plays.
  state.players[label] = std::move(made.value());
  return Json();
}

Result<Json> PlayerCommands::do_teardown(const std::string& label) {
  NativePlayerState& state = *env_.state;
  std::lock_guard map_lock(state.mutex);
  auto it = state.players.find(label);
  // Nothing to tear down counts as success, so the command can be repeated.
  if (it == state.players.end()) return Json();
  std::shared_ptr<NativePlayer> player = std::move(it->second);
  state.players.erase(it);
  {
    // The inner scope ends the lock before the reference is dropped below, which may destroy the
    // player and the mutex with it.
    PlayerLock lock(player->mutex);
    if (lock.ok()) {
      NativePlayer& p = *player;
      // Set even though the layers may stay for a while: it is the mark that stops guarded layer
      // changes.
      p.torn_down = true;
      p.paused = true;
      LayerBlock block;
      cancel_crossfade(p, block);
      p.slots[0].player->pause();
      p.slots[1].player->pause();
      p.pending_slot.reset();
      p.crossfading = false;
      release_with_layers(p, lock, block);
    }
  }
  // The layers stay until the last reference goes (normally the watchdog's).
  player.reset();
  return Json();
}

Result<Json> PlayerCommands::do_load(const std::string& label, const std::string& path) {
  if (env_.app_data.empty()) return make_error("app data directory unknown");
  std::error_code ec;
  // Resolves links and dot segments, so path_within compares real locations: videos/../a.mp4
  // becomes a.mp4 beside the directory and is refused. A missing path fails here too, through ec
  // rather than an exception.
  const std::filesystem::path dir = std::filesystem::canonical(env_.app_data / "videos", ec);
  if (ec) return make_error("videos dir not accessible: " + ec.message());
  const std::filesystem::path file = std::filesystem::canonical(path, ec);
  if (ec) return make_error("path not accessible: " + ec.message());
  if (!path_within(dir, file)) return make_error("path outside of wallpaper cache");
  Result<std::shared_ptr<NativePlayer>> player = find_player(*env_.state, label);
  if (!player) return make_error(player.error());
  // The checked form plays: a link changed after the check cannot lead out.
  return null_or_error(prepare_next_source(**player, PlayerSource{file.string(), false}));
}

Result<Json> PlayerCommands::do_load_url(const std::string& label, const std::string& url) {
  // Checked before the lookup, so a refused address is reported as such even when the label has no
  // player.
  if (download::DownloadCheck refused = download::check_fetch_url(url, env_.fetch_allow))
    return make_error(download::format_download_error(std::move(*refused)));
  Result<std::shared_ptr<NativePlayer>> player = find_player(*env_.state, label);
  if (!player) return make_error(player.error());
  return null_or_error(prepare_next_source(**player, PlayerSource{url, true}));
}

void PlayerCommands::do_play(const std::string& label, std::function<void(Result<Json>)> answer) {
  Result<std::shared_ptr<NativePlayer>> found = find_player(*env_.state, label);
  if (!found) return answer(make_error(found.error()));
  std::shared_ptr<NativePlayer> player = std::move(found.value());
  NativePlayer& p = *player;
  PlayerLock lock(p.mutex);
  if (!lock.ok()) return answer(make_error(kPoisonedLock));
  // Cleared before the cases split, so it holds for a crossfade, a plain start and an empty slot
  // alike.
  p.paused = false;

  if (p.pending_slot) {
    const unsigned pending = *p.pending_slot;
    p.crossfading = true;
    // Raised before the plan copies it: going from 4 to 5, the plan carries 5, and a guarded block
    // still under way with 4 is dropped.
    ++p.transition_id;
    CrossfadePlan plan{p.slots[pending].source, p.active_slot, pending, p.transition_id};
    keep_watching(p);
    // PlayerLock's mutex is not recursive, so it is let go before the crossfade or the answer runs
    // other code.
    lock.unlock();
    if (env_.blocking_crossfade) return answer(null_or_error(crossfade_to_pending(player, plan)));
    // The answer moves into the callback, and the lane stays busy until that is called.
    crossfade_on_main_loop(player, plan, [answer = std::move(answer)](Status status) {
      answer(null_or_error(status));
    });
    return;
  }

  // With nothing loaded and nothing pending, play succeeds with a null answer and starts no
  // watchdog.
  if (!p.active().has_item()) {
    lock.unlock();
    return answer(Json());
  }

  LayerBlock block{p.transition_id, {}};
  p.active().player->play();
  p.current_source = p.active().source;
  keep_watching(p);
  Status status;
  // A reserve already holding this source is left alone. One emptied by release_slot differs, but
  // is loaded only when reserve_copy_due agrees, so no second decoder is held early.
  if (p.current_source && p.reserve().source != p.current_source && reserve_copy_due(p.active()))
    status = load_source_into_slot(p, 1 - p.active_slot, *p.current_source, block);
  // A failed load has added nothing to block, so layers and audio stay as they were. The active
  // slot plays on, and the caller gets the error.
  if (status) apply_slot_layering(p, block);
  release_with_layers(p, lock, block);
  answer(null_or_error(status));
}

Result<Json> PlayerCommands::do_pause(const std::string& label) {
  return with_locked_player(*env_.state, label,
                            [&](NativePlayer& p, PlayerLock& lock) -> Result<Json> {
                              p.paused = true;
                              LayerBlock block;
                              cancel_crossfade(p, block);
                              p.active().player->pause();
                              // Tested after cancel_crossfade, so it goes by the pending slot as
                              // that call left it; a source prepared but not yet played is stopped
                              // as well.
                              if (p.pending_slot) p.slots[*p.pending_slot].player->pause();
                              release_with_layers(p, lock, block);
                              return Json();
                            });
}

Result<Json> PlayerCommands::do_seek(const std::string& label, double time) {
  return with_locked_player(*env_.state, label,
                            [&](NativePlayer& p, PlayerLock& lock) -> Result<Json> {
                              // Read before cancel_crossfade, which works on the same player and
                              // may change the flag.
                              const bool was_crossfading = p.crossfading;
                              LayerBlock block;
                              cancel_crossfade(p, block);
                              // A time of -3 or NaN becomes the start, so the player is not given
                              // either.
                              const double target = seek_target(time);
                              p.active().player->seek(target);
                              // A resumed position belongs to the item that is about to play.
                              if (p.pending_slot && !was_crossfading)
                                p.slots[*p.pending_slot].player->seek(target);
                              release_with_layers(p, lock, block);
                              return Json();
                            });
}

Result<Json> PlayerCommands::do_set_volume(const std::string& label, double volume) {
  return with_locked_player(*env_.state, label,
                            [&](NativePlayer& p, PlayerLock& lock) -> Result<Json> {
                              // 1.7 is stored as 1, and NaN as 0.
                              p.target_volume = clamp_unit(volume);
                              LayerBlock block{p.transition_id, {}};
                              // During a crossfade only the stored volume changes.
                              // apply_slot_layering sets the steady layout and silences the other
                              // slot, which would cut the fade short.
                              if (!p.crossfading) apply_slot_layering(p, block);
                              release_with_layers(p, lock, block);
                              return Json();
                            });
}

Result<Json> PlayerCommands::do_set_muted(const std::string& label, bool muted) {
  return with_locked_player(*env_.state, label,
                            [&](NativePlayer& p, PlayerLock& lock) -> Result<Json> {
                              // target_volume is left alone: muting at 0.6 makes the active slot's
                              // volume 0, and unmuting brings 0.6 back.
                              p.muted = muted;
                              LayerBlock block{p.transition_id, {}};
                              if (!p.crossfading) apply_slot_layering(p, block);
                              release_with_layers(p, lock, block);
                              return Json();
                            });
}

Result<Json> PlayerCommands::do_get_status(const std::string& label) {
  return with_locked_player(*env_.state, label, [&](NativePlayer& p, PlayerLock&) -> Result<Json> {
    // Without a pending slot the rate is 0, which reads as not moving.
    const float pending_rate = p.pending_slot ? p.slots[*p.pending_slot].player->rate() : 0.0f;
    const PlayerSlot& slot =
        p.slots[reported_slot(p.active_slot, p.pending_slot, p.crossfading, pending_rate)];
    const bool has_item = slot.has_item();
    const float rate = slot.player->rate();
    Json status = Json::object();
    status["current_time"] = slot_time(slot);
    status["duration"] = slot_duration(slot);
    // Taken from the player's real rate, not from p.paused: a loaded slot at rate 0.5 is not
    // paused, while an empty slot or a NaN rate is.
    status["paused"] = !has_item || !std::isfinite(rate) || rate == 0;
    status["has_item"] = has_item;
    return status;
  });
}

Result<Json> PlayerCommands::do_get_debug_state(const std::string& label) {
  Result<std::shared_ptr<NativePlayer>> player = find_player(*env_.state, label);
  if (!player) return make_error(player.error());
  NativePlayer& p = **player;
  struct SlotCopy {
    platform::VideoPlayer* player;
    platform::VideoLayer* layer;
    std::optional<std::string> source;
  };
  SlotCopy copies[2];
  Json state = Json::object();
  {
    // Covers the player's own fields, which therefore fit together. The slot readings further down
    // are taken later and can show a slightly newer moment.
    PlayerLock lock(p.mutex);
    if (!lock.ok()) return make_error(kPoisonedLock);
    state["window_label"] = label;
    state["active_slot"] = p.active_slot;
    // No pending slot becomes JSON null, distinct from slot 0.
    state["pending_slot"] = p.pending_slot ? Json(*p.pending_slot) : Json();
    state["current_source"] = p.current_source ? Json(p.current_source->text) : Json();
    state["crossfading"] = p.crossfading;
    state["transition_id"] = p.transition_id;
    state["target_volume"] = p.target_volume;
    state["muted"] = p.muted;
    for (unsigned i = 0; i < 2; ++i) {
      const PlayerSlot& s = p.slots[i];
      copies[i] = {s.player.get(), s.layer.get(),
                   s.source ? std::optional<std::string>(s.source->text) : std::nullopt};
    }
  }
  // Read without the lock: the slots' objects live as long as the player.
  Json slots = Json::array();
  for (unsigned i = 0; i < 2; ++i) {
    const SlotCopy& c = copies[i];
    const bool has_item = c.player->has_item();
    const float rate = c.player->rate();
    const float opacity = c.layer ? c.layer->opacity() : 0.0f;
    const float volume = c.player->volume();
    // The same test as slot_is_ready, written out for the copied pointers; a change to one belongs
    // in the other, or this report will disagree with it.
    bool ready = false;
    if (has_item) {
      const double t = c.player->current_time();
      ready = c.player->item_ready() || (c.layer && c.layer->ready_for_display()) ||
              (std::isfinite(t) && t > 0.01);
    }
    Json slot = Json::object();
    slot["slot"] = i;
    slot["has_item"] = has_item;
    slot["source"] = c.source ? Json(*c.source) : Json();
    slot["current_time"] = has_item ? time_or_zero(c.player->current_time()) : 0.0;
    slot["duration"] = has_item ? duration_or_zero(c.player->duration()) : 0.0;
    slot["rate"] = rate_or_zero(rate);
    slot["ready"] = ready;
    // JSON has no NaN or infinity, so such readings are reported as 0.
    slot["opacity"] = std::isfinite(opacity) ? opacity : 0.0f;
    slot["volume"] = std::isfinite(volume) ? volume : 0.0f;
    slots.push_back(std::move(slot));
  }
  state["slots"] = std::move(slots);
  return state;
}

Result<Json> PlayerCommands::do_hide_layers(const std::string& label) {
  return with_locked_player(*env_.state, label,
                            [&](NativePlayer& p, PlayerLock& lock) -> Result<Json> {
                              LayerBlock block{p.transition_id, {}};
                              // Only opacities change: items, sources and the pending slot stay,
                              // so the videos need no new load to be shown again.
                              block.opacity(LayerId::Slot0, 0);
                              block.opacity(LayerId::Slot1, 0);
                              block.opacity(LayerId::Backing, 0);
                              // Both slots are stopped, since either may be playing during a
                              // crossfade. p.paused keeps its value.
                              p.slots[0].player->pause();
                              p.slots[1].player->pause();
                              release_with_layers(p, lock, block);
                              return Json();
                            });
}

Result<Json> PlayerCommands::do_show_layers(const std::string& label) {
  return with_locked_player(*env_.state, label,
                            [&](NativePlayer& p, PlayerLock& lock) -> Result<Json> {
                              LayerBlock block{p.transition_id, {}};
                              // Only the backing comes back. The slot layers stay as they are
                              // until a later step, such as do_play through apply_slot_layering,
                              // sets their opacity, and no player is started here.
                              block.opacity(LayerId::Backing, 1);
                              release_with_layers(p, lock, block);
                              return Json();
                            });
}

}  // namespace nolu::native_player
