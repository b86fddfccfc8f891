/*
 * Checks how the power source is worked out and how a change reaches the pages. The parsing tests
 * run fixed text or supply entries through tables of cases, while the folder tests write small
 * files into a temporary directory and read them through the sysfs source. The watch test feeds
 * `PowerWatch` one poll at a time and gives it an emitter with scripted failures. The last two
 * tests start a real `PowerMonitor`, so the first of them shares atomics, a mutex and a condition
 * variable with the polling thread.
 */
#include "power/power_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "app_fixture.h"
#include "platform/sysfs_power_source.h"

namespace nolu {
namespace {

using namespace std::chrono_literals;
using platform::PowerSourceKind;
using platform::PowerSupplyEntry;
using power::PowerSource;

TEST(Pmset, OnlyTheFirstLineCounts) {
  struct Case {
    const char* output;
    PowerSource want;
  };
  // A mark on the second line is ignored: "something\n'AC Power'" gives Unknown. When one line
  // holds both marks, Ac wins even though 'Battery Power' comes first. An unlisted source such as
  // 'UPS Power' and empty output are Unknown, not errors.
  const Case cases[] = {
      {"Now drawing from 'AC Power'\n -InternalBattery-0 (id=1)\t100%; charged;\n",
       PowerSource::Ac},
      {"Now drawing from 'Battery Power'\n -InternalBattery-0\t80%; discharging;\n",
       PowerSource::Battery},
      {"Now drawing from 'UPS Power'\n", PowerSource::Unknown},
      {"Now drawing from something\n'AC Power'\n", PowerSource::Unknown},
      {"Now drawing from AC Power\n", PowerSource::Unknown},  // the quotes are part of the mark
      {"'Battery Power' and 'AC Power'", PowerSource::Ac},
      {"", PowerSource::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(power::parse_pmset_output(c.output), c.want) << c.output;
}

TEST(PowerSourceText, IsTheWordThePagesRead) {
  EXPECT_STREQ(power::to_text(PowerSource::Ac), "ac");
  EXPECT_STREQ(power::to_text(PowerSource::Battery), "battery");
  EXPECT_STREQ(power::to_text(PowerSource::Unknown), "unknown");
  // A null source is a valid argument and reads as Unknown, so a caller that has no source needs
  // no branch of its own.
  EXPECT_EQ(power::read_power_source(nullptr), PowerSource::Unknown);
}

TEST(SysfsPowerSupply, DecidesFromTheSupplies) {
  // The values are type, online, status and scope, in that order. `online` is optional: the
  // battery entries leave it unset, so for them the decision has to come from the status.
  PowerSupplyEntry mains_on{"Mains", true, "", ""};
  PowerSupplyEntry mains_off{"Mains", false, "", ""};
  PowerSupplyEntry usb_on{"USB", true, "", ""};
  PowerSupplyEntry discharging{"Battery", std::nullopt, "Discharging", "System"};
  PowerSupplyEntry charging{"Battery", std::nullopt, "Charging", ""};
  PowerSupplyEntry full{"Battery", std::nullopt, "Full", ""};
  PowerSupplyEntry unknown_battery{"Battery", std::nullopt, "Unknown", ""};
  // Scope "Device" marks a battery inside a peripheral. It says nothing about what powers the
  // computer, unlike the otherwise equal `discharging` entry with scope "System".
  PowerSupplyEntry mouse{"Battery", std::nullopt, "Discharging", "Device"};
  PowerSupplyEntry ups{"UPS", true, "", ""};
  struct Case {
    const char* what;
    std::vector<PowerSupplyEntry> supplies;
    PowerSourceKind want;
  };
  // An online adapter outranks a battery that still says Discharging. With the adapter offline, a
  // system battery is enough for Battery, even at status Unknown. The mouse case differs from that
  // one just by scope: its battery is dropped, nothing is left to run on, and the result is
  // Unknown. Without an adapter entry the battery status decides, with Charging and Full both
  // meaning Ac.
  const Case cases[] = {
      {"laptop on mains", {discharging, mains_on}, PowerSourceKind::Ac},
      {"laptop on battery", {mains_off, discharging}, PowerSourceKind::Battery},
      {"adapter unplugged, battery not yet discharging",
       {mains_off, unknown_battery},
       PowerSourceKind::Battery},
      {"usb-c charger", {usb_on, charging}, PowerSourceKind::Ac},
      {"battery charging, no adapter entry", {charging}, PowerSourceKind::Ac},
      {"battery full, no adapter entry", {full}, PowerSourceKind::Ac},
      {"battery discharging, no adapter entry", {discharging}, PowerSourceKind::Battery},
      {"a mouse battery does not count", {mains_off, mouse}, PowerSourceKind::Unknown},
      {"desktop with a wireless mouse", {mouse}, PowerSourceKind::Unknown},
      {"ups only", {ups}, PowerSourceKind::Unknown},
      {"no supplies", {}, PowerSourceKind::Unknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::decide_power_source(c.supplies), c.want) << c.what;
}

class SysfsFolder : public ::testing::Test {
 protected:
  // Can be called again for the same folder: existing directories are accepted, a named file is
  // overwritten and the others stay. Each stream is a temporary that closes at the end of its
  // statement, so the text is on disk before the next read.
  void supply(const std::string& name, std::map<std::string, std::string> files) {
    std::filesystem::create_directories(tmp_.path / name);
    for (const auto& [file, text] : files) std::ofstream(tmp_.path / name / file) << text;
  }
  test::TempDir tmp_;
};

TEST_F(SysfsFolder, ReadsEverySupplyFolder) {
  supply("AC", {{"type", "Mains\n"}, {"online", "1\n"}});
  supply("BAT0", {{"type", "Battery\n"}, {"status", "Discharging\n"}, {"scope", "System\n"}});
  supply("hidpp_battery_0",
         {{"type", "Battery\n"}, {"status", "Discharging\n"}, {"scope", "Device\n"}});
  supply("stray", {{"uevent", "x"}});  // no type: skipped
  auto got = platform::read_power_supplies(tmp_.path);
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_EQ(got->size(), 3u);
  // The indexes rely on the entries coming back in name order: AC, BAT0, hidpp_battery_0. The
  // values are compared without the newline that the files end with.
  EXPECT_EQ((*got)[0].type, "Mains");
  EXPECT_EQ((*got)[0].online, true);
  EXPECT_EQ((*got)[1].status, "Discharging");
  EXPECT_EQ((*got)[2].scope, "Device");

  auto source = platform::make_sysfs_power_source(tmp_.path);
  EXPECT_EQ(source->read(), PowerSourceKind::Ac);
  // Rewrites `online` alone, so the adapter keeps its type. The same source object must notice
  // this, which means it reads the folder on each call and keeps no earlier answer. BAT0 then
  // decides, since the mouse battery does not count.
  supply("AC", {{"online", "0\n"}});
  EXPECT_EQ(source->read(), PowerSourceKind::Battery);
}

TEST_F(SysfsFolder, AnUnreadableFolderGivesUnknownAndOneLine) {
  auto source = platform::make_sysfs_power_source(tmp_.path / "missing");
  testing::internal::CaptureStderr();
  EXPECT_EQ(source->read(), PowerSourceKind::Unknown);
  const std::string err = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the message is left open.
  EXPECT_EQ(err.rfind("[power] power supply read failed: cannot read ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// What the pages were told.
struct Sent {
  std::vector<std::string> events;
  std::vector<bool> fail;  // scripted outcome of each emit; missing means success
  std::size_t attempts = 0;
  // The returned function holds `this`, so the `Sent` must stay in place while it is in use. The
  // attempt counter lives in the struct because the test asks for a new emitter on every poll.
  // With `fail` = {true}, attempt 0 fails and later ones succeed.
  power::Emit emit() {
    return [this](const std::string& event, const Json& payload) -> Status {
      const bool failing = attempts < fail.size() && fail[attempts];
      ++attempts;
      if (failing) return make_error("window gone");
      events.push_back(event + " " + payload.get<std::string>());
      return {};
    };
  }
};

TEST(PowerWatch, SendsEachChangeOnceAndRetriesAFailedSend) {
  struct Case {
    const char* what;
    PowerSource first;
    std::vector<PowerSource> polls;
    std::vector<bool> fail;
    std::vector<std::string> want;
    std::string log;
  };
  const auto A = PowerSource::Ac;
  const auto B = PowerSource::Battery;
  const auto U = PowerSource::Unknown;
  // A poll is compared with what the pages were last told, not with the previous poll. In the
  // retry case Battery fails on poll 1, is sent on poll 2 and is old news on poll 3. In the undone
  // case poll 2 is Ac again, which the pages still believe, so nothing is owed.
  const Case cases[] = {
      {"first reading is not sent", A, {A, A}, {}, {}, ""},
      {"a change is sent once", A, {B, B, B}, {}, {"power-source-changed battery"}, ""},
      {"and back", B, {A, B}, {}, {"power-source-changed ac", "power-source-changed battery"}, ""},
      {"to unknown", A, {U}, {}, {"power-source-changed unknown"}, ""},
      {"a failed send is tried again",
       A,
       {B, B, B},
       {true},
       {"power-source-changed battery"},
       "[power] emit power-source-changed failed: window gone\n"},
      {"a change undone before the retry sends nothing",
       A,
       {B, A, A},
       {true},
       {},
       "[power] emit power-source-changed failed: window gone\n"},
  };
  for (const Case& c : cases) {
    Sent sent;
    sent.fail = c.fail;
    power::PowerWatch watch(c.first);
    // The capture has to end within the same round, because GoogleTest allows one stderr capture
    // at a time. An empty `log` also checks that nothing was printed.
    testing::internal::CaptureStderr();
    for (PowerSource now : c.polls) watch.handle_poll(now, sent.emit());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.what;
    EXPECT_EQ(sent.events, c.want) << c.what;
  }
}

TEST(PowerMonitorThread, PollsUntilStoppedAndReportsAChange) {
  // Declared before the monitor so that they are destroyed after it, since its callbacks refer to
  // them from another thread.
  std::atomic<PowerSource> value{PowerSource::Ac};
  std::atomic<int> reads{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;

  power::PowerMonitor monitor(
      [&] {
        // Counted and notified without the mutex, so a wake-up can fall between the waiter's check
        // and its sleep. The next poll, about a millisecond later, notifies again.
        ++reads;
        changed.notify_all();
        return value.load();
      },
      [&](const std::string& event, const Json& payload) -> Status {
        std::lock_guard lock(mutex);
        events.push_back(event + " " + payload.get<std::string>());
        changed.notify_all();
        return {};
      },
      1ms);
  ASSERT_TRUE(monitor.start().ok());

  auto wait = [&](auto&& done) {
    // The predicate runs with the mutex held, so it may look at `events`. The ten seconds are an
    // upper limit for a slow machine; a wait that succeeds returns as soon as the condition holds.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, done);
  };
  ASSERT_TRUE(wait([&] { return reads.load() >= 5; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(events.empty()) << "no change, nothing sent";
  }
  value = PowerSource::Battery;
  ASSERT_TRUE(wait([&] { return !events.empty(); }));
  // Called without the mutex held. The emit callback takes that mutex, so a stop that waits for
  // the thread could otherwise hang.
  monitor.stop();
  const int after_stop = reads.load();
  std::lock_guard lock(mutex);
  EXPECT_EQ(events, std::vector<std::string>{"power-source-changed battery"});
  EXPECT_EQ(reads.load(), after_stop) << "no poll after stop";
}

TEST(PowerMonitorThread, StopWakesALongSleep) {
  // With an hour between polls, the test can finish promptly only if `stop` interrupts the sleep,
  // so reaching the end is the check.
  power::PowerMonitor monitor([] { return PowerSource::Ac; },
                              [](const std::string&, const Json&) -> Status { return {}; },
                              std::chrono::hours(1));
  ASSERT_TRUE(monitor.start().ok());
  monitor.stop();  // returns only once the thread has ended
  SUCCEED();
}

}  // namespace
}  // namespace nolu
