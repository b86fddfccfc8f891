#pragma once
// Plugin "global_shortcut": system-wide key chords over the platform's
// GlobalShortcuts service. Ops: register {shortcuts: [accelerator...]},
// unregister {shortcuts: [...]}, unregister_all, is_registered {shortcut}.
// Each press and release reaches the registering window as the event
// "global-shortcut" with {shortcut, id, state: "Pressed" | "Released"}.
#include <memory>

#include "shell/plugin.h"

namespace nolu::shell {

inline constexpr const char* kGlobalShortcutEvent = "global-shortcut";

std::unique_ptr<Plugin> make_global_shortcut_plugin();

}  // namespace nolu::shell
