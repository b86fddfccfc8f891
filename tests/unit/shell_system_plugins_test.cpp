/*
 * Drives the autostart and global-shortcut plugins through a test harness, with fake system
 * services in place of the real ones. A call goes in as an operation name plus JSON arguments, and
 * its answer is flattened to text for comparison. The tests keep a borrowed pointer or reference
 * to the fake, so they can change the system's state behind the plugin and read back what the
 * plugin did to it. Key presses travel the other way, from the fake through the plugin to events
 * delivered to the window.
 */
#include <gtest/gtest.h>

#include "platform/fake/global_shortcuts_fake.h"
#include "platform/fake/login_item_fake.h"
#include "plugins_support.h"
#include "shell/plugins/autostart.h"
#include "shell/plugins/global_shortcut.h"

namespace nolu {
namespace {

using platform::fake::FakeGlobalShortcuts;
using platform::fake::FakeLoginItem;
using plugin_test::Harness;

// Success and failure become one string, so a table can list both kinds of answer in the same
// column. A null value dumps as "null", and an error gains the prefix "error: ".
std::string text(const Result<Json>& r) {
  return r.ok() ? r.value().dump() : "error: " + r.error();
}

TEST(AutostartPlugin, OperationsReachTheLoginItem) {
  Harness h;
  auto owned = std::make_unique<FakeLoginItem>();
  // Taken before the move because the services own the fake afterwards. The reference is good
  // until login_item is reset at the end of the test.
  FakeLoginItem& item = *owned;
  h.platform().services().login_item = std::move(owned);
  auto plugin = shell::make_autostart_plugin();
  EXPECT_EQ(plugin->name(), "autostart");

  struct Step {
    const char* op;
    const char* answer;
  };
  // The rows run in order on one plugin and build on each other: the second is_enabled is true
  // only because enable ran before it.
  const Step steps[] = {
      {"is_enabled", "false"}, {"enable", "null"},
      {"is_enabled", "true"},  {"disable", "null"},
      {"is_enabled", "false"}, {"toggle", "error: unknown command plugin:autostart|toggle"},
  };
  for (const Step& s : steps) EXPECT_EQ(text(h.call(*plugin, "main", s.op)), s.answer) << s.op;

  item.fail("enable", "read-only home");
  EXPECT_EQ(text(h.call(*plugin, "main", "enable")), "error: read-only home");
  // The last successful operation was a disable, so "true" can only come from asking the login
  // item again, not from a state the plugin remembered.
  item.set_enabled(true);  // the user changed it elsewhere
  EXPECT_EQ(text(h.call(*plugin, "main", "is_enabled")), "true");

  // This destroys the fake, so item must not be used below. The plugin has to look the service up
  // per call to notice that it is gone.
  h.platform().services().login_item.reset();
  EXPECT_EQ(text(h.call(*plugin, "main", "is_enabled")),
            "error: starting at login is not available on this system");
}

// Members are built before the constructor body runs, so the harness and the plugin already exist
// there. The plugin is declared last and therefore destroyed first, while the harness that owns
// the fake is still alive.
struct ShortcutFixture : ::testing::Test {
  ShortcutFixture() {
    auto owned = std::make_unique<FakeGlobalShortcuts>();
    keys = owned.get();
    h.platform().services().shortcuts = std::move(owned);
    h.listen("main", "global-shortcut");
  }
  Result<Json> call(std::string_view op, Json args = Json::object()) {
    return h.call(*plugin, "main", op, std::move(args));
  }
  // Flattens the delivered payloads to "shortcut state" strings in delivery order, so one
  // comparison checks both content and sequence.
  std::vector<std::string> states() {
    std::vector<std::string> out;
    for (const Json& p : h.delivered("main", "global-shortcut"))
      out.push_back(p["shortcut"].get<std::string>() + " " + p["state"].get<std::string>());
    return out;
  }

  Harness h;
  FakeGlobalShortcuts* keys = nullptr;
  std::unique_ptr<shell::Plugin> plugin = shell::make_global_shortcut_plugin();
};

TEST_F(ShortcutFixture, PressesReachTheRegisteringWindowAsEvents) {
  ASSERT_TRUE(call("register", {{"shortcuts", {"CommandOrControl+Shift+K", "Alt+Space"}}}).ok());
  // The chord was registered as CommandOrControl+Shift+K; finding it as Ctrl+Shift+K shows that
  // lookup compares chords, not their spelling.
  EXPECT_EQ(text(call("is_registered", {{"shortcut", "Ctrl+Shift+K"}})), "true");
  EXPECT_EQ(text(call("is_registered", {{"shortcut", "Ctrl+K"}})), "false");

  keys->press("Ctrl+Shift+K");
  keys->release("Ctrl+Shift+K");
  keys->press("Alt+Space");
  // The events carry the spelling the window registered, although the press used another one.
  EXPECT_EQ(states(),
            (std::vector<std::string>{"CommandOrControl+Shift+K Pressed",
                                      "CommandOrControl+Shift+K Released", "Alt+Space Pressed"}));
  const auto payloads = h.delivered("main", "global-shortcut");
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_TRUE(payloads[0]["id"].is_number_unsigned());
  // The id belongs to the registration: press and release of one chord share it, and the second
  // chord has its own.
  EXPECT_EQ(payloads[0]["id"], payloads[1]["id"]);
  EXPECT_NE(payloads[0]["id"], payloads[2]["id"]);
}

TEST_F(ShortcutFixture, ReRegisteringNeverLeavesAnOldChordActive) {
  ASSERT_TRUE(call("register", {{"shortcuts", {"Ctrl+K"}}}).ok());
  // The new spelling replaces the old entry instead of adding a second, so one press gives one
  // event, under the newest spelling.
  ASSERT_TRUE(call("register", {{"shortcuts", {"Control+k"}}}).ok());  // same chord
  EXPECT_EQ(keys->held(), (std::vector<std::string>{"Control+K"}));
  keys->press("Ctrl+K");
  EXPECT_EQ(states(), (std::vector<std::string>{"Control+k Pressed"})) << "one handler, the newest";

  ASSERT_TRUE(call("unregister", {{"shortcuts", {"Ctrl+K"}}}).ok());
  EXPECT_TRUE(keys->held().empty());
  EXPECT_FALSE(keys->press("Ctrl+K"));

  // The map changes: all off, the new set on.
  ASSERT_TRUE(call("register", {{"shortcuts", {"Ctrl+A", "Ctrl+B"}}}).ok());
  ASSERT_TRUE(call("unregister_all").ok());
  ASSERT_TRUE(call("register", {{"shortcuts", {"Ctrl+C"}}}).ok());
  EXPECT_EQ(keys->held(), (std::vector<std::string>{"Control+C"}));
}

TEST_F(ShortcutFixture, AChordHeldElsewhereFailsTheCallAndUndoesItsOtherChords) {
  ASSERT_TRUE(call("register", {{"shortcuts", {"Ctrl+A"}}}).ok());
  keys->hold_elsewhere("Alt+Space");
  // Asking again for Ctrl+A is no conflict, because this program holds it itself. Only Alt+Space
  // makes the call fail.
  EXPECT_EQ(text(call("register", {{"shortcuts", {"Ctrl+A", "Ctrl+B", "Alt+Space"}}})),
            "error: shortcut Alt+Space is already taken by another program");
  // Ctrl+A was held before the call and stays; Ctrl+B came with it and went.
  EXPECT_EQ(keys->held(), (std::vector<std::string>{"Control+A"}));
}

TEST_F(ShortcutFixture, BadArgumentsAndAMissingService) {
  struct Case {
    const char* op;
    Json args;
    const char* answer;
  };
  const Case cases[] = {
      {"register", Json::object(),
       "error: command plugin:global_shortcut|register missing required key shortcuts"},
      {"register",
       {{"shortcuts", "Ctrl+K"}},
       "error: invalid args `shortcuts` for command `plugin:global_shortcut|register`: expected a "
       "sequence of strings"},
      {"register",
       {{"shortcuts", {"Ctrl+K", 3}}},
       "error: invalid args `shortcuts` for command `plugin:global_shortcut|register`: expected a "
       "sequence of strings"},
      {"register",
       {{"shortcuts", {"Ctrl+Hyper"}}},
       "error: invalid accelerator \"Ctrl+Hyper\": unknown key \"Hyper\""},
      {"is_registered", Json::object(),
       "error: command plugin:global_shortcut|is_registered missing required key shortcut"},
      {"is_registered", {{"shortcut", "not a chord"}}, "false"},
      {"grab", Json::object(), "error: unknown command plugin:global_shortcut|grab"},
  };
  // A bad list is refused whole: in ["Ctrl+K", 3] the valid first entry must not be registered
  // either, which the empty held() below confirms. A malformed chord is an error for register but
  // simply "false" for is_registered.
  for (const Case& c : cases) EXPECT_EQ(text(call(c.op, c.args)), c.answer) << c.op << c.args;
  EXPECT_TRUE(keys->held().empty());

  h.platform().services().shortcuts.reset();
  // The reset destroyed the fake, so the borrowed pointer is cleared with it.
  keys = nullptr;
  EXPECT_EQ(text(call("unregister_all")),
            "error: global shortcuts are not available on this system");
}

TEST_F(ShortcutFixture, TheShellGoingAwayReleasesEveryChord) {
  ASSERT_TRUE(call("register", {{"shortcuts", {"Ctrl+K"}}}).ok());
  // Only the plugin goes away here. The harness still owns the fake, so keys can be read
  // afterwards.
  plugin.reset();
  EXPECT_TRUE(keys->held().empty());
}

}  // namespace
}  // namespace nolu
