/*
 * Turns labels into windows and native shim calls into Results, for the window commands. Alpha and
 * level changes look the window up by label and fail with a text naming that label. The calls that
 * set presentation options and collection behavior pass a text buffer to a C-style function, where
 * 0 means success, and otherwise build the error from that buffer. The application object is made
 * once per shell and kept in its state.
 */
#include "window_natives/window_helpers.h"

#include <array>
#include <cstring>
#include <memory>

#include "common/text.h"

namespace nolu::window_natives {
namespace {

constexpr std::size_t kErrorBufferSize = 512;

// Finds the window and applies change to it.
template <class F>
Status with_window(shell::Shell& shell, std::string_view label, F&& change) {
  platform::Window* window = shell.window(label);
  if (!window) return make_error(std::string(label) + " window not found");
  return change(*window);
}

}  // namespace

Result<std::int64_t> level_for_key(std::int32_t key) {
  switch (key) {
    case 2: return platform::kDesktopWindowLevel;
    case 4: return platform::kNormalWindowLevel;
    default: return make_error("unsupported window level key " + std::to_string(key));
  }
}

Status set_window_alpha(shell::Shell& shell, std::string_view label, double alpha) {
  return with_window(shell, label, [&](platform::Window& w) { return w.set_alpha(alpha); });
}

Status set_window_level_for_key(shell::Shell& shell, std::string_view label, std::int32_t key) {
  // Checked before the key, so a missing window is the error reported even when the key is
  // unsupported too. set_window_level then does its own lookup.
  if (!shell.window(label)) return make_error(std::string(label) + " window not found");
  auto level = level_for_key(key);
  if (!level) return Error{level.error()};
  return set_window_level(shell, label, *level);
}

Status set_window_level(shell::Shell& shell, std::string_view label, std::int64_t level) {
  return with_window(shell, label, [&](platform::Window& w) { return w.set_level(level); });
}

// The pointer is borrowed: the shell owns the object through manage, so callers must not delete it
// or keep it longer than the shell does.
Result<native::Application*> shared_application(shell::Shell& shell) {
  std::shared_ptr<native::Application> app = shell.state<native::Application>();
  if (!app) {
    app = std::make_shared<native::Application>(shell);
    shell.manage(app);
  }
  return app.get();
}

Result<std::uint64_t> set_presentation_options(shell::Shell& shell, std::uint64_t options) {
  auto app = shared_application(shell);
  if (!app) return Error{app.error()};
  // Zero-filled, so a failure that writes no text reads as empty and gets the fallback message.
  std::array<char, kErrorBufferSize> buf{};
  std::uint64_t readback = 0;
  if (nolu_set_presentation_options(*app, options, &readback, buf.data(),
                                    static_cast<int>(buf.size())) == 0)
    return readback;
  return make_error(error_from_buffer(buf.data(), buf.size(),
                                      "unknown NSException while setting presentationOptions"));
}

// On success the answer carries the behavior words from before and after the change, both filled
// in by the shim.
Result<BehaviorChange> set_collection_behavior(platform::Window& window, bool join) {
  std::array<char, kErrorBufferSize> buf{};
  BehaviorChange change;
  if (nolu_set_collection_behavior(&window, join ? 1 : 0, &change.old_word, &change.new_word,
                                   buf.data(), static_cast<int>(buf.size())) == 0)
    return change;
  return make_error(error_from_buffer(buf.data(), buf.size(),
                                      "unknown NSException while setting collectionBehavior"));
}

std::string error_from_buffer(const char* buf, std::size_t size, std::string_view fallback) {
  // strnlen stops at size, so text without a terminating zero is not read past the buffer. A null
  // buf counts as length 0 and ends in the fallback.
  const std::size_t len = buf ? strnlen(buf, size) : 0;
  std::string decoded = text::decode_utf8_lossy(std::string_view(buf ? buf : "", len));
  return decoded.empty() ? std::string(fallback) : decoded;
}

}  // namespace nolu::window_natives
