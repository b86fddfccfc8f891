/*
 * Connects the native_player_* command names to methods of one PlayerCommands object held in the
 * shell's state. A call arrives at the closure made by provide_one, which gets that object through
 * player_commands, and then at a small handler that unpacks the window label and other arguments.
 * The reply is moved along the whole way, so the method that receives it last has to answer it.
 * The object is built on the first player command, not at registration.
 */
#include "native_player/commands.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/commands.h"
#include "download/validation.h"
#include "native_player/player_commands.h"
#include "platform/platform.h"

namespace nolu::native_player {
namespace {

using native_player::PlayerCommands;
using PlayerHandler = std::function<void(PlayerCommands&, const commands::Args&, shell::Reply)>;
using LaterHandler = std::function<void(shell::Shell&, const commands::Args&, shell::Reply)>;

// Finds the shared PlayerCommands or builds it. A NativePlayerState the shell already manages is
// reused, so other holders of that state and the commands see the same players. The returned
// reference relies on the share given to the shell, since the local pointer ends with this
// function.
PlayerCommands& player_commands(shell::Shell& shell) {
  if (std::shared_ptr<PlayerCommands> made = shell.state<PlayerCommands>()) return *made;
  std::shared_ptr<NativePlayerState> state = shell.state<NativePlayerState>();
  if (!state) {
    state = std::make_shared<NativePlayerState>();
    shell.manage(state);
  }
  platform::Platform& platform = shell.platform();
  native_player::PlayerEnv env;
  env.state = state;
  // The loop and media service are borrowed as plain pointers, so the platform has to outlive the
  // PlayerCommands that keeps this environment.
  env.loop = &platform.loop();
  env.media = platform.services().media.get();
  // Looks the window up by label at each call instead of holding on to one found now.
  env.window = [&shell](const std::string& label) { return shell.window(label); };
  env.app_data = platform.paths().app_data;
  // Built once here from the same function the download module offers, so both can apply one set
  // of hosts. A later change to the deployment settings would not reach this copy.
  env.fetch_allow = download::fetch_allow_list(shell.config().deployment);
  auto made = std::make_shared<PlayerCommands>(std::move(env));
  shell.manage(made);
  return *made;
}

void provide_one(commands::CommandRegistry& registry, std::string_view name,
                 PlayerHandler handler) {
  // The handler is copied into the closure because it has to outlive this call. The shell arrives
  // with each command, which is why the player object is looked up inside.
  registry.provide_deferred(
      name,
      LaterHandler([handler](shell::Shell& shell, const commands::Args& args, shell::Reply reply) {
        handler(player_commands(shell), args, std::move(reply));
      }));
}

}  // namespace

void provide_player_commands(commands::CommandRegistry& registry) {
  using Args = commands::Args;
  provide_one(registry, "native_player_setup",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.setup(a.window_label(), std::move(r));
              });
  provide_one(registry, "native_player_teardown",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.teardown(a.window_label(), std::move(r));
              });
  // Takes a local path, while native_player_load_url below takes an address; each goes to its own
  // method as the text received.
  provide_one(registry, "native_player_load", [](PlayerCommands& c, const Args& a, shell::Reply r) {
    c.load(a.window_label(), a.str("path"), std::move(r));
  });
  provide_one(registry, "native_player_load_url",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.load_url(a.window_label(), a.str("url"), std::move(r));
              });
  provide_one(registry, "native_player_play", [](PlayerCommands& c, const Args& a, shell::Reply r) {
    c.play(a.window_label(), std::move(r));
  });
  provide_one(registry, "native_player_pause",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.pause(a.window_label(), std::move(r));
              });
  // The time, like the volume below, is passed on as the caller gave it, with no range applied at
  // this level.
  provide_one(registry, "native_player_seek", [](PlayerCommands& c, const Args& a, shell::Reply r) {
    c.seek(a.window_label(), a.num("time"), std::move(r));
  });
  provide_one(registry, "native_player_set_volume",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.set_volume(a.window_label(), a.num("volume"), std::move(r));
              });
  provide_one(registry, "native_player_set_muted",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.set_muted(a.window_label(), a.boolean("muted"), std::move(r));
              });
  provide_one(registry, "native_player_get_status",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.get_status(a.window_label(), std::move(r));
              });
  provide_one(registry, "native_player_get_debug_state",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.get_debug_state(a.window_label(), std::move(r));
              });
  provide_one(registry, "native_player_hide_layers",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.hide_layers(a.window_label(), std::move(r));
              });
  provide_one(registry, "native_player_show_layers",
              [](PlayerCommands& c, const Args& a, shell::Reply r) {
                c.show_layers(a.window_label(), std::move(r));
              });
}

}  // namespace nolu::native_player
