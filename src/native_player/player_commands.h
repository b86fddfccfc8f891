#pragma once
// The thirteen player commands. Each answers through its reply on the main
// thread. Commands for one window label run one after the other in arrival
// order: a play that crossfades answers when the crossfade has ended (the
// main loop keeps running meanwhile) and the label's later commands wait
// behind it.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "download/validation.h"
#include "native_player/player.h"
#include "platform/main_loop.h"
#include "platform/media.h"
#include "platform/window.h"
#include "shell/plugin.h"

namespace nolu::native_player {

// What the commands reach outside the player.
struct PlayerEnv {
  std::shared_ptr<NativePlayerState> state;
  platform::MainLoop* loop = nullptr;
  platform::MediaBackend* media = nullptr;  // null: no video playback here
  std::function<platform::Window*(const std::string& label)> window;
  std::filesystem::path app_data;  // empty when unknown
  download::FetchAllowList fetch_allow;
  // Runs a play's crossfade inside the call, sleeping on the main thread,
  // for a dispatch that cannot answer later.
  bool blocking_crossfade = false;
};

// Runs jobs per key one at a time, in order; a job says when it is done.
// Main thread only.
class CommandLanes {
 public:
  using Done = std::function<void()>;
  using Job = std::function<void(Done)>;
  void submit(const std::string& key, Job job);
  std::size_t waiting(const std::string& key) const;

 private:
  struct Lane {
    bool busy = false;
    bool draining = false;
    std::deque<Job> jobs;
  };
  void drain(const std::string& key);
  std::map<std::string, Lane> lanes_;
};

class PlayerCommands {
 public:
  explicit PlayerCommands(PlayerEnv env);
  // The players go with the commands (at exit): see stop_players.
  ~PlayerCommands();
  PlayerCommands(const PlayerCommands&) = delete;
  PlayerCommands& operator=(const PlayerCommands&) = delete;

  void setup(const std::string& label, shell::Reply reply);
  void teardown(const std::string& label, shell::Reply reply);
  void load(const std::string& label, const std::string& path, shell::Reply reply);
  void load_url(const std::string& label, const std::string& url, shell::Reply reply);
  void play(const std::string& label, shell::Reply reply);
  void pause(const std::string& label, shell::Reply reply);
  void seek(const std::string& label, double time, shell::Reply reply);
  void set_volume(const std::string& label, double volume, shell::Reply reply);
  void set_muted(const std::string& label, bool muted, shell::Reply reply);
  void get_status(const std::string& label, shell::Reply reply);
  void get_debug_state(const std::string& label, shell::Reply reply);
  void hide_layers(const std::string& label, shell::Reply reply);
  void show_layers(const std::string& label, shell::Reply reply);

  const PlayerEnv& env() const { return env_; }

 private:
  // A command whose answer is ready when it returns.
  void run(const std::string& label, shell::Reply reply, std::function<Result<Json>()> body);

  Result<Json> do_setup(const std::string& label);
  Result<Json> do_teardown(const std::string& label);
  Result<Json> do_load(const std::string& label, const std::string& path);
  Result<Json> do_load_url(const std::string& label, const std::string& url);
  void do_play(const std::string& label, std::function<void(Result<Json>)> answer);
  Result<Json> do_pause(const std::string& label);
  Result<Json> do_seek(const std::string& label, double time);
  Result<Json> do_set_volume(const std::string& label, double volume);
  Result<Json> do_set_muted(const std::string& label, bool muted);
  Result<Json> do_get_status(const std::string& label);
  Result<Json> do_get_debug_state(const std::string& label);
  Result<Json> do_hide_layers(const std::string& label);
  Result<Json> do_show_layers(const std::string& label);

  PlayerEnv env_;
  CommandLanes lanes_;
};

}  // namespace nolu::native_player
