#pragma once
// A login item held in memory, with scripted failures.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/login_item.h"

namespace nolu::platform::fake {

class FakeLoginItem final : public LoginItem {
 public:
  Status enable() override;
  Status disable() override;
  Result<bool> is_enabled() override;

  // The next calls of op ("enable", "disable", "is_enabled") fail.
  void fail(const std::string& op, const std::string& message);
  // The user removes or adds the item outside the application.
  void set_enabled(bool enabled);
  // "enable", "disable", "is_enabled", in order.
  std::vector<std::string> calls() const;

 private:
  Status check(const std::string& op);

  mutable std::mutex mutex_;
  bool enabled_ = false;
  std::map<std::string, std::string> failures_;
  std::vector<std::string> calls_;
};

}  // namespace nolu::platform::fake
