/*
 * Applies workspace behaviour to a window and presentation options to the application for C
 * callers that pass opaque pointers. Each entry point rejects null, makes the change, and reports
 * a value read back from the object. The options go through Application, which changes the overlay
 * first and records the word afterwards.
 */
#include "window_shims.h"

#include <cstdio>
#include <exception>

#include "platform/window.h"
#include "platform/window_labels.h"
#include "shell/shell.h"

namespace {

// reason null: the exception carried no text.
void write_error(char* errbuf, int errlen, const char* reason) {
  if (!errbuf || errlen < 1) return;
  std::snprintf(errbuf, static_cast<std::size_t>(errlen), "%s",
                reason ? reason : "unknown NSException");
}

}  // namespace

nolu::Status nolu::native::Application::set_presentation_options(std::uint64_t options) {
  // The overlay goes first, so a refusal returns before options_ changes. Any non-zero word means
  // fullscreen, and without an overlay the word is simply stored.
  if (platform::Window* overlay = shell_.window(platform::kOverlayWindow))
    if (Status changed = overlay->set_fullscreen(options != 0); !changed) return changed;
  options_.store(options);
  return {};
}

extern "C" int nolu_set_collection_behavior(void* window, int join, uint64_t* old_out,
                                            uint64_t* new_out, char* errbuf, int errlen) {
  try {
    auto* w = static_cast<nolu::platform::Window*>(window);
    if (!w) {
      write_error(errbuf, errlen, "no window");
      return 1;
    }
    const uint64_t old_word = w->collection_behavior();
    // Written before the change is tried, so the caller has the old word even when the window
    // refuses.
    if (old_out) *old_out = old_word;
    // For example, 0x142 keeps 0x100 outside the managed bits: joining gives 0x151, and leaving
    // gives 0x142 again, which needs no call to the window.
    const uint64_t target = nolu::native::joined_behavior(old_word, join != 0);
    if (target == old_word) {
      if (new_out) *new_out = old_word;
      return 0;
    }
    if (nolu::Status set = w->set_collection_behavior(target); !set) {
      write_error(errbuf, errlen, set.error().c_str());
      return 1;
    }
    // Asks the window again instead of returning target, so the caller sees what the window now
    // reports.
    if (new_out) *new_out = w->collection_behavior();
    return 0;
  } catch (const std::exception& e) {
    write_error(errbuf, errlen, e.what());
  } catch (...) {
    write_error(errbuf, errlen, nullptr);
  }
  return 1;
}

extern "C" int nolu_set_presentation_options(void* app, uint64_t options, uint64_t* readback_out,
                                             char* errbuf, int errlen) {
  try {
    auto* application = static_cast<nolu::native::Application*>(app);
    if (!application) {
      write_error(errbuf, errlen, "no application");
      return 1;
    }
    if (nolu::Status set = application->set_presentation_options(options); !set) {
      write_error(errbuf, errlen, set.error().c_str());
      return 1;
    }
    if (readback_out) *readback_out = application->presentation_options();
    return 0;
  } catch (const std::exception& e) {
    write_error(errbuf, errlen, e.what());
  } catch (...) {
    write_error(errbuf, errlen, nullptr);
  }
  return 1;
}
