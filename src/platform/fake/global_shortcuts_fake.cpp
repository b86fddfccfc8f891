/*
 * Keeps shortcut handlers in memory under the canonical form of their accelerator, so spellings
 * that parse to the same form mean the same shortcut. Registering and unregistering are logged,
 * then checked for a scripted failure, then parsed, and only then change the table. Tests play the
 * keyboard through press and release, which look up the handler and call it directly.
 */
#include "platform/fake/global_shortcuts_fake.h"

#include "platform/accelerator.h"

namespace nolu::platform::fake {

Status FakeGlobalShortcuts::register_shortcut(const std::string& accelerator, Handler handler) {
  calls_.push_back("register_shortcut " + accelerator);
  if (auto it = failures_.find("register_shortcut"); it != failures_.end())
    return make_error(it->second);
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return Error{parsed.error()};
  const std::string chord = parsed->canonical();
  // Only chords marked by hold_elsewhere are refused; one already registered here gets the new
  // handler instead.
  if (elsewhere_.count(chord))
    return make_error("shortcut " + accelerator + " is already taken by another program");
  handlers_[chord] = std::move(handler);
  return {};
}

Status FakeGlobalShortcuts::unregister(const std::string& accelerator) {
  calls_.push_back("unregister " + accelerator);
  if (auto it = failures_.find("unregister"); it != failures_.end()) return make_error(it->second);
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return Error{parsed.error()};
  // Removing a shortcut that was not registered also succeeds.
  handlers_.erase(parsed->canonical());
  return {};
}

Status FakeGlobalShortcuts::unregister_all() {
  calls_.push_back("unregister_all");
  if (auto it = failures_.find("unregister_all"); it != failures_.end())
    return make_error(it->second);
  handlers_.clear();
  return {};
}

bool FakeGlobalShortcuts::is_registered(const std::string& accelerator) const {
  auto parsed = parse_accelerator(accelerator);
  return parsed && handlers_.count(parsed->canonical()) > 0;
}

void FakeGlobalShortcuts::hold_elsewhere(const std::string& accelerator) {
  // An accelerator that does not parse is ignored without a report.
  if (auto parsed = parse_accelerator(accelerator)) elsewhere_.insert(parsed->canonical());
}

void FakeGlobalShortcuts::fail(const std::string& op, const std::string& message) {
  // Stays in force for later calls of the operation.
  failures_[op] = message;
}

// Returns true only if a handler was found and run; an accelerator that does not parse gives
// false, like an unregistered one.
bool FakeGlobalShortcuts::deliver(const std::string& accelerator, ShortcutState state) {
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return false;
  auto it = handlers_.find(parsed->canonical());
  if (it == handlers_.end()) return false;
  Handler handler = it->second;  // the handler may unregister itself
  handler(state);
  return true;
}

bool FakeGlobalShortcuts::press(const std::string& accelerator) {
  return deliver(accelerator, ShortcutState::Pressed);
}

bool FakeGlobalShortcuts::release(const std::string& accelerator) {
  return deliver(accelerator, ShortcutState::Released);
}

std::vector<std::string> FakeGlobalShortcuts::held() const {
  std::vector<std::string> out;
  // Gives canonical forms, which may differ from the text used to register.
  for (const auto& [chord, handler] : handlers_) out.push_back(chord);
  return out;
}

}  // namespace nolu::platform::fake
