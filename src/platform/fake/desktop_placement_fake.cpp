/*
 * Remembers the last successful placement per window label, so windows that share a label share
 * one state.
 */
#include "platform/fake/desktop_placement_fake.h"

#include "platform/window.h"

namespace nolu::platform::fake {

Status FakeDesktopPlacement::set_desktop_level(Window& window, bool on) {
  calls_.push_back(window.label() + (on ? " on" : " off"));
  // Returning before placed_ changes keeps is_desktop_level at the last successful request.
  if (failure_) return make_error(*failure_);
  placed_[window.label()] = on;
  return {};
}

bool FakeDesktopPlacement::is_desktop_level(const Window& window) const {
  auto it = placed_.find(window.label());
  // A label that was never placed counts as not at desktop level.
  return it != placed_.end() && it->second;
}

void FakeDesktopPlacement::set_icons_covered_handler(std::function<void()> handler) {
  icons_covered_ = std::move(handler);
}

void FakeDesktopPlacement::cover_icons() {
  if (icons_covered_) icons_covered_();
}

void FakeDesktopPlacement::fail(std::optional<std::string> message) {
  failure_ = std::move(message);
}

}  // namespace nolu::platform::fake
