/*
 * Each operation takes the mutex, then goes through check(), which logs the call and looks up a
 * scripted failure before the stored flag is read or changed.
 */
#include "platform/fake/login_item_fake.h"

namespace nolu::platform::fake {

Status FakeLoginItem::check(const std::string& op) {
  // Logged before the lookup, so failed calls show up in calls() too. The caller already holds
  // mutex_.
  calls_.push_back(op);
  // The entry is not erased, so the operation fails on later calls as well.
  if (auto it = failures_.find(op); it != failures_.end()) return make_error(it->second);
  return {};
}

Status FakeLoginItem::enable() {
  std::lock_guard lock(mutex_);
  Status ok = check("enable");
  if (ok) enabled_ = true;
  return ok;
}

Status FakeLoginItem::disable() {
  std::lock_guard lock(mutex_);
  Status ok = check("disable");
  if (ok) enabled_ = false;
  return ok;
}

Result<bool> FakeLoginItem::is_enabled() {
  std::lock_guard lock(mutex_);
  if (Status ok = check("is_enabled"); !ok) return Error{ok.error()};
  return enabled_;
}

void FakeLoginItem::fail(const std::string& op, const std::string& message) {
  std::lock_guard lock(mutex_);
  failures_[op] = message;
}

void FakeLoginItem::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

std::vector<std::string> FakeLoginItem::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace nolu::platform::fake
