/* Window and application changes that may raise, behind a C boundary: an
 * exception inside becomes a return value of 1 and its text in errbuf (cut to
 * errlen - 1 bytes, always zero-terminated). */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* window: a nolu::platform::Window. Sets (join != 0) or clears joining every
 * workspace in the window's behaviour word, keeping the other bits. old_out
 * and new_out may be null. Returns 0, or 1 on an exception. */
__attribute__((visibility("default"))) int nolu_set_collection_behavior(void* window, int join,
                                                                        uint64_t* old_out,
                                                                        uint64_t* new_out,
                                                                        char* errbuf, int errlen);

/* app: a nolu::native::Application. Sets the presentation options and reads them back
 * into readback_out (may be null). Returns 0, or 1 on an exception. */
__attribute__((visibility("default"))) int nolu_set_presentation_options(void* app,
                                                                         uint64_t options,
                                                                         uint64_t* readback_out,
                                                                         char* errbuf, int errlen);

#ifdef __cplusplus
}

#include <atomic>

#include "common/result.h"

namespace nolu::shell {
class Shell;
}

namespace nolu::native {

// Behaviour bits managed here; the others are kept as they are.
inline constexpr std::uint64_t kManagedBehaviorBits = 0x53;
inline constexpr std::uint64_t kJoinedBehavior =
    0x51;  // every workspace, stationary, out of the cycle
inline constexpr std::uint64_t kNotJoinedBehavior =
    0x42;  // follows the active workspace, out of the cycle

// The behaviour word after joining (or leaving) every workspace.
constexpr std::uint64_t joined_behavior(std::uint64_t old_word, bool join) {
  return (old_word & ~kManagedBehaviorBits) | (join ? kJoinedBehavior : kNotJoinedBehavior);
}

// The application object. While any presentation option is set, the overlay
// window covers its screen (fullscreen); with none it gets its frame back.
class Application {
 public:
  explicit Application(shell::Shell& shell) : shell_(shell) {}
  std::uint64_t presentation_options() const { return options_.load(); }
  // An error when the overlay refuses the change; the options stay as they were.
  Status set_presentation_options(std::uint64_t options);

 private:
  shell::Shell& shell_;
  std::atomic<std::uint64_t> options_{0};
};

}  // namespace nolu::native
#endif
