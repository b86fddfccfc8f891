#pragma once
// Other applications' windows held in memory: moves and resizes change the
// stored frames, every call is recorded, failures are scripted.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"

namespace nolu::platform::fake {

class FakeAccessibility final : public AccessibilityWindows {
 public:
  bool is_trusted(bool prompt) override;
  Result<ForeignWindowList> list_windows() override;
  Status set_position(std::uint32_t id, Point position) override;
  Status set_size(std::uint32_t id, Size size) override;

  // Scripting.
  void set_trusted(bool trusted);
  void set_windows(ForeignWindowList list);
  void fail_list(const std::string& message);
  // list_windows throws std::runtime_error(message); nullopt stops that.
  void throw_on_list(std::optional<std::string> message);
  // Runs inside list_windows, before it answers (for calls made meanwhile).
  void on_list(std::function<void()> hook);
  // The next calls of op ("set_position" or "set_size") for window id fail.
  void fail(const std::string& op, std::uint32_t id, const std::string& message);

  // Observation: "is_trusted prompt=0", "list", "set_size 7 1008x612.5",
  // "set_position 7 216,131.25", in order.
  std::vector<std::string> calls() const;
  void clear_calls();
  std::optional<ForeignWindow> window(std::uint32_t id) const;

 private:
  mutable std::mutex mutex_;
  bool trusted_ = true;
  ForeignWindowList list_;
  std::optional<std::string> list_failure_;
  std::optional<std::string> list_exception_;
  std::function<void()> on_list_;
  std::map<std::pair<std::string, std::uint32_t>, std::string> failures_;
  std::vector<std::string> calls_;
};

}  // namespace nolu::platform::fake
