/*
 * Binds command names to the native functions of this module. The lambdas read typed arguments out
 * of Args where a command has them, call one function with the shell and return its Result
 * unchanged, so error texts come from there. Window lookup and any change of thread belong to the
 * called functions. The name strings and argument keys are the contract with whoever dispatches by
 * name: changing one here breaks its callers.
 */
#include "window_natives/commands.h"

#include "commands/commands.h"
#include "window_natives/window_commands.h"

namespace nolu::window_natives {

void provide_window_commands(commands::CommandRegistry& registry) {
  using commands::Args;
  registry.provide("make_wallpaper_transparent", [](shell::Shell& shell, const Args&) {
    return make_wallpaper_transparent(shell);
  });
  registry.provide("raise_wallpaper_level",
                   [](shell::Shell& shell, const Args&) { return raise_wallpaper_level(shell); });
  // The number goes on as given; set_wallpaper_alpha itself brings it into 0..1.
  registry.provide("set_wallpaper_alpha", [](shell::Shell& shell, const Args& args) {
    return set_wallpaper_alpha(shell, args.num("alpha"));
  });
  registry.provide("set_wallpaper_page_blank", [](shell::Shell& shell, const Args& args) {
    return set_wallpaper_page_blank(shell, args.boolean("blank"));
  });
  // restoreFocusToLabel may be left out; focus is then not touched after the change.
  registry.provide("set_join_all_spaces", [](shell::Shell& shell, const Args& args) {
    return set_join_all_spaces(shell, args.boolean("join"), args.opt_str("restoreFocusToLabel"));
  });
  registry.provide("enter_overlay_presentation", [](shell::Shell& shell, const Args&) {
    return enter_overlay_presentation(shell);
  });
  registry.provide("exit_overlay_presentation", [](shell::Shell& shell, const Args&) {
    return exit_overlay_presentation(shell);
  });
  registry.provide("set_overlay_alpha", [](shell::Shell& shell, const Args& args) {
    return set_overlay_alpha(shell, args.num("alpha"));
  });
  registry.provide("activate_overlay_key_window", [](shell::Shell& shell, const Args&) {
    return activate_overlay_key_window(shell);
  });
  registry.provide("raise_bypass_hint_window", [](shell::Shell& shell, const Args&) {
    return raise_bypass_hint_window(shell);
  });
  registry.provide("set_overlay_ignore_cursor_events", [](shell::Shell& shell, const Args& args) {
    return set_overlay_ignore_cursor_events(shell, args.boolean("ignore"));
  });
}

}  // namespace nolu::window_natives
