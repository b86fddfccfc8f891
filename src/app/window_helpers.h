#pragma once
// Changes to a window found by its label (alpha, stacking level, workspace
// behaviour) and to the application as a whole (presentation options). Main
// thread only: callers elsewhere go through run_on_main_sync.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/window.h"
#include "shell/shell.h"

namespace nolu {

// Behaviour bits managed here; the others are kept as they are.
inline constexpr std::uint64_t kManagedBehaviorBits = 0x53;
inline constexpr std::uint64_t kJoinedBehavior = 0x51;     // every workspace, stationary, out of the cycle
inline constexpr std::uint64_t kNotJoinedBehavior = 0x42;  // follows the active workspace, out of the cycle

// The behaviour word after joining (or leaving) every workspace.
constexpr std::uint64_t joined_behavior(std::uint64_t old_word, bool join) {
  return (old_word & ~kManagedBehaviorBits) | (join ? kJoinedBehavior : kNotJoinedBehavior);
}

// Level keys: 2 desktop, 4 normal. An error for any other key.
Result<std::int64_t> level_for_key(std::int32_t key);

// The application object. While any presentation option is set, the overlay
// window covers its screen (fullscreen); with none it gets its frame back.
class Application {
 public:
  explicit Application(Shell& shell) : shell_(shell) {}
  std::uint64_t presentation_options() const { return options_.load(); }
  // Throws when the overlay refuses the change; the options stay as they were.
  void set_presentation_options(std::uint64_t options);

 private:
  Shell& shell_;
  std::atomic<std::uint64_t> options_{0};
};

Status set_window_alpha(Shell& shell, std::string_view label, double alpha);
Status set_window_level_for_key(Shell& shell, std::string_view label, std::int32_t key);
Status set_window_level(Shell& shell, std::string_view label, std::int64_t level);

// The one application object of this shell.
Result<Application*> shared_application(Shell& shell);
// Sets the options and returns them as read back.
Result<std::uint64_t> set_presentation_options(Shell& shell, std::uint64_t options);

struct BehaviorChange {
  std::uint64_t old_word = 0;
  std::uint64_t new_word = 0;
};
Result<BehaviorChange> set_collection_behavior(platform::Window& window, bool join);

// The zero-terminated text in buf, as UTF-8 with invalid sequences replaced;
// fallback when that text is empty.
std::string error_from_buffer(const char* buf, std::size_t size, std::string_view fallback);

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace nolu
