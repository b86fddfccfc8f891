/*
 * Exercises the underlay plugin through the test harness, with a recording fake in place of the
 * real desktop placement service. Calls go in as an operation name plus JSON arguments and come
 * back flattened to one string, so tables can compare successes and errors alike. The tests check
 * that answers follow the window named in the arguments, that refused calls never reach the
 * placement service, and that a platform failure does not change the remembered state.
 */
#include <gtest/gtest.h>

#include "platform/fake/desktop_placement_fake.h"
#include "plugins_support.h"
#include "shell/plugins/underlay.h"

namespace nolu {
namespace {

using platform::fake::FakeDesktopPlacement;
using plugin_test::Harness;

// Success and failure share one string form here. A JSON null dumps as "null", which is how a
// successful set_underlay shows up in the tables.
std::string text(const Result<Json>& r) {
  return r.ok() ? r.value().dump() : "error: " + r.error();
}

struct UnderlayFixture : ::testing::Test {
  UnderlayFixture() {
    auto owned = std::make_unique<FakeDesktopPlacement>();
    // The raw pointer has to be taken before the move hands ownership to the platform services. It
    // dangles as soon as that service is reset.
    placement = owned.get();
    h.platform().services().desktop_placement = std::move(owned);
  }
  std::string call(std::string_view op, Json args) {
    return text(h.call(*plugin, "main", op, std::move(args)));
  }

  Harness h;
  FakeDesktopPlacement* placement = nullptr;
  std::unique_ptr<shell::Plugin> plugin = shell::make_underlay_plugin();
};

TEST_F(UnderlayFixture, OpsSetQueryAndToggleTheNamedWindow) {
  struct Step {
    const char* op;
    Json args;
    const char* answer;
  };
  // The rows share one plugin and run in order, so a row's answer depends on the rows above it:
  // the first toggle answers false only because tray-panel was set to true before.
  const Step steps[] = {
      {"is_underlay", {{"label", "tray-panel"}}, "false"},
      {"set_underlay", {{"label", "tray-panel"}, {"value", true}}, "null"},
      {"is_underlay", {{"label", "tray-panel"}}, "true"},
      {"is_underlay", {{"label", "main"}}, "false"},  // per window, not per caller
      {"toggle_underlay", {{"label", "tray-panel"}}, "false"},
      {"is_underlay", {{"label", "tray-panel"}}, "false"},
      {"toggle_underlay", {{"label", "main"}}, "true"},
      {"set_underlay", {{"label", "main"}, {"value", false}}, "null"},
      {"is_underlay", {{"label", "main"}}, "false"},
  };
  for (const Step& s : steps)
    EXPECT_EQ(call(s.op, s.args), s.answer) << s.op << " " << s.args.dump();
  // The five queries leave no entry; only the two sets and two toggles reach the service.
  EXPECT_EQ(placement->calls(),
            (std::vector<std::string>{"tray-panel on", "tray-panel off", "main on", "main off"}));
}

TEST_F(UnderlayFixture, BadCallsAreRefusedWithoutTouchingThePlacement) {
  struct Case {
    const char* op;
    Json args;
    const char* answer;
  };
  const Case cases[] = {
      {"is_underlay", Json::object(),
       "error: command plugin:underlay|is_underlay missing required key label"},
      {"set_underlay",
       {{"label", "main"}},
       "error: command plugin:underlay|set_underlay missing required key value"},
      {"set_underlay",
       {{"label", "main"}, {"value", "yes"}},
       "error: invalid args `value` for command `plugin:underlay|set_underlay`: invalid type: "
       "string, expected a boolean"},
      {"toggle_underlay", {{"label", "nowhere"}}, "error: nowhere window not found"},
      {"raise", {{"label", "main"}}, "error: unknown command plugin:underlay|raise"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.op, c.args), c.answer) << c.op;
  EXPECT_TRUE(placement->calls().empty());
}

TEST_F(UnderlayFixture, PlatformFailureLeavesTheStateAndMissingServiceIsAnError) {
  placement->fail("no window manager");
  EXPECT_EQ(call("toggle_underlay", {{"label", "main"}}), "error: no window manager");
  placement->fail(std::nullopt);
  // The failed toggle would have switched main on, so false here shows that the state changes only
  // once the platform accepts.
  EXPECT_EQ(call("is_underlay", {{"label", "main"}}), "false");

  // This destroys the fake, so placement must not be used from here on.
  h.platform().services().desktop_placement.reset();
  EXPECT_EQ(call("set_underlay", {{"label", "main"}, {"value", true}}),
            "error: desktop placement is not available on this system");
}

}  // namespace
}  // namespace nolu
