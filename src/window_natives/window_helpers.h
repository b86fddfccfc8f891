#pragma once
// Changes to a window found by its label (alpha, stacking level, workspace
// behaviour) and to the application as a whole (presentation options). Main
// thread only: callers elsewhere go through run_on_main_sync.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/window.h"
#include "shell/shell.h"
#include "window_shims.h"

namespace nolu::window_natives {

// Level keys: 2 desktop, 4 normal. An error for any other key.
Result<std::int64_t> level_for_key(std::int32_t key);

Status set_window_alpha(shell::Shell& shell, std::string_view label, double alpha);
Status set_window_level_for_key(shell::Shell& shell, std::string_view label, std::int32_t key);
Status set_window_level(shell::Shell& shell, std::string_view label, std::int64_t level);

// The one application object of this shell.
Result<native::Application*> shared_application(shell::Shell& shell);
// Sets the options and returns them as read back.
Result<std::uint64_t> set_presentation_options(shell::Shell& shell, std::uint64_t options);

struct BehaviorChange {
  std::uint64_t old_word = 0;
  std::uint64_t new_word = 0;
};
Result<BehaviorChange> set_collection_behavior(platform::Window& window, bool join);

// The zero-terminated text in buf, as UTF-8 with invalid sequences replaced;
// fallback when that text is empty.
std::string error_from_buffer(const char* buf, std::size_t size, std::string_view fallback);

}  // namespace nolu::window_natives
