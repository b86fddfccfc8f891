#pragma once
// Desktop-level placement held in memory, with scripted failures.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_placement.h"

namespace nolu::platform::fake {

class FakeDesktopPlacement final : public DesktopPlacement {
 public:
  Status set_desktop_level(Window& window, bool on) override;
  bool is_desktop_level(const Window& window) const override;
  void set_icons_covered_handler(std::function<void()> handler) override;

  // What a desktop program's opaque window would make the platform report.
  void cover_icons();

  // The next set_desktop_level calls fail with message until cleared (nullopt).
  void fail(std::optional<std::string> message);
  // "<label> on" / "<label> off", in order, failed calls included.
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::map<std::string, bool> placed_;
  std::optional<std::string> failure_;
  std::vector<std::string> calls_;
  std::function<void()> icons_covered_;
};

}  // namespace nolu::platform::fake
