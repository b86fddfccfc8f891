#pragma once
// Key chords held in memory: presses are simulated by the test, chords can be
// held "by another program", every call is recorded.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/global_shortcuts.h"

namespace nolu::platform::fake {

class FakeGlobalShortcuts final : public GlobalShortcuts {
 public:
  Status register_shortcut(const std::string& accelerator, Handler handler) override;
  Status unregister(const std::string& accelerator) override;
  Status unregister_all() override;
  bool is_registered(const std::string& accelerator) const override;

  // Scripting.
  // Another program holds this chord: registering it fails.
  void hold_elsewhere(const std::string& accelerator);
  // The next calls of op ("register_shortcut", "unregister", "unregister_all") fail.
  void fail(const std::string& op, const std::string& message);
  // The user presses / releases the chord. False when no handler has it.
  bool press(const std::string& accelerator);
  bool release(const std::string& accelerator);

  // Observation: the chords this application holds, canonical spelling, sorted.
  std::vector<std::string> held() const;
  // "register_shortcut Ctrl+K", "unregister Ctrl+K", "unregister_all", in order.
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  bool deliver(const std::string& accelerator, ShortcutState state);

  std::map<std::string, Handler> handlers_;  // by canonical chord
  std::set<std::string> elsewhere_;
  std::map<std::string, std::string> failures_;
  std::vector<std::string> calls_;
};

}  // namespace nolu::platform::fake
