#pragma once
// The framing module's program commands: frame_active_space_windows,
// check_accessibility_permission and request_accessibility_permission.
#include "commands/commands.h"
#include "common/json.h"
#include "common/result.h"

namespace nolu::window_framing {

void provide_framing_commands(commands::CommandRegistry& registry);

// {"reshaped", "skipped"}, or "busy", "accessibility_denied", "no_screens",
// "join_error: <failure>". At most one run at a time in the process.
Result<Json> frame_active_space_windows(shell::Shell& shell, double padding_h_pct,
                                        double padding_v_pct);

}  // namespace nolu::window_framing
