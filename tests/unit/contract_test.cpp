// The declared contract against what the native side really answers and emits.
#include "common/contract.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "app/setup.h"
#include "app/startup.h"
#include "commands/commands.h"
#include "download/cache.h"
#include "plugins_support.h"
#include "power/power_monitor.h"
#include "shell/permission_table.h"
#include "shell/plugins/autostart.h"
#include "shell/plugins/global_shortcut.h"
#include "shell/plugins/plugins.h"
#include "shell/plugins/store.h"
#include "tray/tray.h"

namespace nolu {
namespace {

// Each case breaks one rule of the contract format and expects the message that names the
// offending entry. The rest of its JSON is well formed, so the error can only come from that rule.
TEST(ContractParse, RejectsWhatTheRegistriesCouldNotCheck) {
  struct Case {
    const char* what;
    const char* json;
    const char* error;
  } cases[] = {
      {"a command twice",
       R"({"commands":[{"name":"a","runs":"main","args":[]},{"name":"a","runs":"task","args":[]}],
           "plugins":[],"events":[]})",
       "a is declared twice"},
      {"an event twice", R"({"commands":[],"plugins":[],"events":[{"name":"e"},{"name":"e"}]})",
       "e is declared twice"},
      {"a plugin command without its op",
       R"({"commands":[],"plugins":[{"name":"window"}],"events":[]})",
       "window is not <plugin>|<op>"},
      {"an unknown argument type",
       R"({"commands":[{"name":"a","runs":"main","args":[{"key":"k","type":"date"}]}],
           "plugins":[],"events":[]})",
       "a: unknown argument type date"},
      {"a bad place to run",
       R"({"commands":[{"name":"a","runs":"later","args":[]}],"plugins":[],"events":[]})",
       "a: runs must be main or task"},
  };
  for (const Case& c : cases) {
    auto parsed = contract::parse(c.json);
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_EQ(parsed.error(), c.error) << c.what;
  }
  // Text that is not JSON also comes back as a failed result, not as an exception; its message is
  // left open.
  EXPECT_FALSE(contract::parse("{").ok());
}

TEST(ContractCommands, EveryDeclaredCommandIsProvidedAndNothingElseCanBe) {
  commands::CommandRegistry registry;
  app::provide_commands(registry);
  // With an empty contract the loop below would pass without checking anything.
  ASSERT_FALSE(contract::declared().commands.empty());
  // Declared for a feature still to come; it answers that it is not available.
  const std::set<std::string> not_built_yet = {};
  // EXPECT_NE demands that exactly one holds: the command is provided, or it is on the list of
  // those not built yet. A listed command that has since been provided fails too, which keeps the
  // list current. While the list is empty, each declared command needs a provider.
  for (const auto& spec : contract::declared().commands)
    EXPECT_NE(registry.provides(spec.name), not_built_yet.count(spec.name) == 1)
        << spec.name
        << (not_built_yet.count(spec.name) ? " is built now: take it off the list"
                                           : " is declared but nobody answers it");

  // Registering a name the contract lacks is refused, whoever tries.
  const commands::Handler echo = [](shell::Shell&, const commands::Args&) -> Result<Json> {
    return Json();
  };
  // The deferred form must refuse an undeclared name in the same way as the direct one.
  EXPECT_THROW(registry.provide("not_declared_anywhere", echo), std::invalid_argument);
  EXPECT_THROW(registry.provide_deferred("not_declared_anywhere", nullptr), std::invalid_argument);
  registry.shutdown();
}

bool answers_unknown(const Result<Json>& answer) {
  // Only an error starting with this text counts as unknown. Other errors, such as a complaint
  // about arguments, show that the plugin recognized the command.
  return !answer && answer.error().rfind("unknown command ", 0) == 0;
}

// Every command a window is granted is called once on the fake platform: the
// declared ones must reach their plugin's code, the others must not exist.
TEST(ContractPlugins, GrantedCommandsAnswerExactlyWhenDeclared) {
  plugin_test::Harness harness;
  shell::Shell& shell = harness.shell();
  app::register_plugins(shell);
  // Added to the shell separately from register_plugins(), so that the loop below can find this
  // plugin by name as well.
  shell.add_plugin(shell::make_autostart_plugin());

  std::set<std::string> declared(contract::declared().plugin_commands.begin(),
                                 contract::declared().plugin_commands.end());
  std::set<std::string> granted;
  // Only the ids matter here, not which windows hold the grant, so the table of a default
  // deployment will do.
  for (const auto& [id, grants] : shell::build_permission_table(shell::Deployment{}).commands)
    granted.insert(id);

  for (const std::string& id : granted) {
    // Splits "window|close" into the plugin "window" and the op "close". Without a bar both halves
    // would be the whole id, because npos + 1 wraps to 0.
    const auto bar = id.find('|');
    shell::Plugin* plugin = shell.plugin(id.substr(0, bar));
    // A plugin that is not registered counts as not answering; the && keeps a null pointer from
    // being dereferenced.
    const bool answered =
        plugin && !answers_unknown(harness.call(*plugin, "main", id.substr(bar + 1)));
    // Checks both directions at once: answered but undeclared fails, and so does declared but
    // unanswered.
    EXPECT_EQ(answered, declared.count(id) == 1)
        << id << (answered ? " is answered but not declared" : " is declared but not answered");
  }
  // The loop above sees only granted ids, so a declared command that no window is granted would
  // slip through without this check.
  for (const std::string& id : declared)
    EXPECT_EQ(granted.count(id), 1u) << id << " is declared but no window may call it";
}

TEST(ContractEvents, NativeEventsAreDeclared) {
  for (const char* event :
       {tray::kTrayMenuAction, app::kDesktopIconsCovered, shell::kStoreRecoveredEvent,
        power::kPowerSourceChanged, shell::kGlobalShortcutEvent, download::kDownloadProgressEvent})
    EXPECT_TRUE(contract::declares_event(event)) << event;
  // Guards against a declares_event() that says yes to everything.
  EXPECT_FALSE(contract::declares_event("not-declared-anywhere"));
}

}  // namespace
}  // namespace nolu
