/*
 * Answers window queries and changes from one stored list, so a test can script and inspect it
 * while other threads use the interface; a single mutex guards all the state. Listing, moving and
 * resizing are logged first, then checked against the scripted failures, and only then answered
 * from or applied to the list. A failed change therefore appears in calls() but leaves the frames
 * as they were.
 */
#include "platform/fake/accessibility_fake.h"

#include <cstdio>
#include <stdexcept>

namespace nolu::platform::fake {
namespace {

std::string number(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

}  // namespace

bool FakeAccessibility::is_trusted(bool prompt) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::string("is_trusted prompt=") + (prompt ? "1" : "0"));
  return trusted_;
}

Result<ForeignWindowList> FakeAccessibility::list_windows() {
  // The hook is copied under the lock and run without it, because it may call back into this
  // object, for example set_windows, and the mutex is not recursive. The list is read after the
  // hook, so its changes are in the answer.
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back("list");
    hook = on_list_;
  }
  if (hook) hook();
  std::lock_guard lock(mutex_);
  // A scripted exception wins over a scripted failure, and either wins over the list.
  if (list_exception_) throw std::runtime_error(*list_exception_);
  if (list_failure_) return make_error(*list_failure_);
  return list_;
}

Status FakeAccessibility::set_position(std::uint32_t id, Point position) {
  std::lock_guard lock(mutex_);
  calls_.push_back("set_position " + std::to_string(id) + " " + number(position.x) + "," +
                   number(position.y));
  // The entry is not erased, so the same operation on this id keeps failing.
  if (auto it = failures_.find({"set_position", id}); it != failures_.end())
    return make_error(it->second);
  for (ForeignWindow& w : list_.windows) {
    if (w.id != id) continue;
    // Moving a window ends its maximized state, and so does resizing it.
    w.maximized = false;
    w.frame.x = position.x;
    w.frame.y = position.y;
    return {};
  }
  return make_error("window " + std::to_string(id) + " is gone");
}

Status FakeAccessibility::set_size(std::uint32_t id, Size size) {
  std::lock_guard lock(mutex_);
  calls_.push_back("set_size " + std::to_string(id) + " " + number(size.width) + "x" +
                   number(size.height));
  if (auto it = failures_.find({"set_size", id}); it != failures_.end())
    return make_error(it->second);
  for (ForeignWindow& w : list_.windows) {
    if (w.id != id) continue;
    w.maximized = false;
    w.frame.width = size.width;
    w.frame.height = size.height;
    return {};
  }
  return make_error("window " + std::to_string(id) + " is gone");
}

void FakeAccessibility::set_trusted(bool trusted) {
  std::lock_guard lock(mutex_);
  trusted_ = trusted;
}

void FakeAccessibility::set_windows(ForeignWindowList list) {
  std::lock_guard lock(mutex_);
  list_ = std::move(list);
}

void FakeAccessibility::fail_list(const std::string& message) {
  std::lock_guard lock(mutex_);
  list_failure_ = message;
}

void FakeAccessibility::throw_on_list(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  list_exception_ = std::move(message);
}

void FakeAccessibility::on_list(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  on_list_ = std::move(hook);
}

void FakeAccessibility::fail(const std::string& op, std::uint32_t id, const std::string& message) {
  std::lock_guard lock(mutex_);
  // Scripting the same operation and id again replaces the earlier message.
  failures_[{op, id}] = message;
}

std::vector<std::string> FakeAccessibility::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeAccessibility::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::optional<ForeignWindow> FakeAccessibility::window(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  for (const ForeignWindow& w : list_.windows)
    if (w.id == id) return w;
  return std::nullopt;
}

}  // namespace nolu::platform::fake
