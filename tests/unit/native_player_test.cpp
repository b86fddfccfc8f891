// The two-slot player against the fake media backend: commands, the
// crossfade step by step on the virtual clock, and the watchdog's thread.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "native_player/crossfade.h"
#include "native_player/decisions.h"
#include "native_player/player.h"
#include "native_player/player_commands.h"
#include "native_player/watchdog.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/media_fake.h"
#include "test_support.h"

namespace nolu::native_player {
namespace {

namespace fs = std::filesystem;
using platform::fake::FakeMedia;
using platform::fake::FakeMediaBackend;
using platform::fake::FakePlatform;
using platform::fake::FakeVideoContent;
using platform::fake::FakeVideoLayer;
using platform::fake::FakeVideoPlayer;
using std::chrono::milliseconds;

using test::TempDir;

// Gives the fixture's windows the host that create_window asks for, without serving anything:
// requests get default responses, ipc messages are dropped with no reply, and navigation is let
// through. The player tests work on windows and layers, so no page content is needed.
struct NullHost final : platform::WebHost {
  platform::SchemeResponse handle_app_request(const platform::SchemeRequest&) override {
    return {};
  }
  platform::SchemeResponse handle_asset_request(const platform::SchemeRequest&) override {
    return {};
  }
  void handle_ipc(const platform::IpcOrigin&, const std::string&,
                  std::function<void(std::string)>) override {}
  std::string bridge_script(const std::string&) override { return {}; }
  std::string bridge_relay_script() override { return {}; }
  bool allow_navigation(const std::string&, const std::string&) override { return true; }
};

// An answer that may come later.
struct Answer {
  // Held by shared pointer because reply() copies it into the callback. A command may keep or copy
  // that callback and run it much later, and the result still lands where this Answer looks for
  // it.
  std::shared_ptr<std::optional<Result<Json>>> slot =
      std::make_shared<std::optional<Result<Json>>>();
  shell::Reply reply() {
    // The assertion returns from the lambda alone, so a second answer is reported as a failure and
    // the first result stays in place for the test to read.
    return [s = slot](Result<Json> r) {
      ASSERT_FALSE(s->has_value()) << "answered twice";
      *s = std::move(r);
    };
  }
  bool answered() const { return slot->has_value(); }
  // Two dereferences, first the shared pointer and then the optional. The second has a value only
  // once answered() is true, so check that first.
  const Result<Json>& get() const { return **slot; }
};

// Joins a fake platform, the fake media backend on that platform's loop, and real PlayerCommands
// over one NativePlayerState. The test's own thread plays the main thread: it runs the loop and
// moves the virtual clock, while each watchdog is a real thread sleeping on that clock. A test
// therefore has to let the threads settle between time steps, which advance() and advance_until()
// do.
class PlayerTest : public ::testing::Test {
 public:
  // The backend takes the platform's loop, so platform must be constructed before media. The
  // member order below guarantees that, not the order of this initializer list.
  PlayerTest() : platform(tmp.path), media(platform.loop()) {
    for (const char* label : {"wallpaper", "overlay"}) {
      platform::WindowDefinition def;
      def.label = label;
      def.page = std::string(label) + ".html";
      def.width = 1280;
      def.height = 720;
      windows.push_back(std::move(platform.create_window(def, host).value()));
    }
    fs::create_directories(videos());
    a = make_clip("a.mp4", {30.0});
    b = make_clip("b.mp4", {30.0});
  }

  ~PlayerTest() override {
    // Both labels are torn down whether or not the test gave them a player, since teardown of a
    // label without one succeeds with null. The results are dropped because the test body has
    // already made its own checks.
    for (const char* label : {"wallpaper", "overlay"})
      (void)call([&](shell::Reply r) { commands().teardown(label, r); });
    // Every watchdog ends at its next tick and lets its player go.
    for (int i = 0; i < 100 && live_watchdogs() > 0; ++i) advance(milliseconds(80));
    // A watchdog left over here would go on using the loop and the clock while the members below
    // are destroyed, so a leak counts as a failure of the test that caused it.
    EXPECT_EQ(live_watchdogs(), 0u);
  }

  fs::path videos() const { return platform.paths().app_data / "videos"; }

  // A file in the cache and the media the fake plays for it.
  std::string make_clip(const std::string& name, FakeMedia m) {
    const fs::path file = videos() / name;
    std::ofstream(file) << "clip";
    const std::string path = fs::canonical(file).string();
    media.add_media("file://" + path, m);
    return path;
  }

  PlayerCommands& commands() {
    // Built on first use so that a test can set media_missing or change the backend beforehand.
    // Later calls return the same object, so a changed media_missing takes effect only after
    // commands_.reset().
    if (!commands_) {
      PlayerEnv env;
      // The state is a member of the fixture, so the shared pointer gets a deleter that does
      // nothing. With the default one, the last owner would try to free a member.
      env.state = std::shared_ptr<NativePlayerState>(&state, [](NativePlayerState*) {});
      env.loop = &platform.loop();
      env.media = media_missing ? nullptr : &media;
      env.window = [this](const std::string& label) -> platform::Window* {
        return platform.window(label);
      };
      env.app_data = platform.paths().app_data;
      env.fetch_allow.exact = {"media.nolu.test"};
      commands_ = std::make_unique<PlayerCommands>(std::move(env));
    }
    return *commands_;
  }

  // Runs a command that must answer at once.
  Result<Json> call(const std::function<void(shell::Reply)>& command) {
    Answer answer;
    command(answer.reply());
    // Nothing pumps the loop here, so an answer that needs a later loop turn or more virtual time
    // counts as missing. ADD_FAILURE is used because gtest's fatal assertions need a function that
    // returns void.
    if (!answer.answered()) {
      ADD_FAILURE() << "no answer";
      return make_error("no answer");
    }
    return answer.get();
  }
  Json ok(const std::function<void(shell::Reply)>& command) {
    // An error is recorded as a failure without ending the test, and null Json takes the place of
    // the value. Indexing into it afterwards can add follow-up failures, so read the first one.
    Result<Json> r = call(command);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : Json();
  }

  Json setup(const std::string& label = "wallpaper") {
    return ok([&](shell::Reply r) { commands().setup(label, r); });
  }
  Json load(const std::string& path) {
    return ok([&](shell::Reply r) { commands().load("wallpaper", path, r); });
  }
  Json status() {
    return ok([&](shell::Reply r) { commands().get_status("wallpaper", r); });
  }
  Json debug() {
    return ok([&](shell::Reply r) { commands().get_debug_state("wallpaper", r); });
  }
  Json play_now() {
    return ok([&](shell::Reply r) { commands().play("wallpaper", r); });
  }

  // Plays, a crossfade into a waiting item included, and waits for the answer.
  void play_through() {
    Answer played;
    commands().play("wallpaper", played.reply());
    // Five virtual seconds leave room for the slowest crossfade these tests expect: 1.5 s at the
    // gate, 0.14 s of settling and a 1.5 s fade, 3.14 s together.
    ASSERT_TRUE(advance_until([&] { return played.answered(); }, milliseconds(5000)));
    EXPECT_TRUE(played.get().ok());
  }
  void teardown_all() {
    ok([&](shell::Reply r) { commands().teardown("wallpaper", r); });
    // Teardown answers before the watchdog thread has ended. Up to 20 steps of 80 ms, 1.6 virtual
    // seconds, give it ticks in which to notice, so that a following setup starts with none
    // running.
    for (int i = 0; i < 20 && live_watchdogs() > 0; ++i) advance(milliseconds(80));
    ASSERT_EQ(live_watchdogs(), 0u);
  }

  // Waits (real time, bounded) until every watchdog sleeps with its next
  // wake-up ahead and nothing waits for the main thread.
  void settle() {
    auto& loop = platform.loop();
    // The limit is in real time because the virtual clock stands still here. A stuck thread then
    // fails the test after 20 seconds instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // Posts run first because a watchdog that waits for the main thread is not asleep on the
      // clock. Without this, the count of sleepers could never catch up with the count of
      // watchdogs.
      loop.run_pending();
      if (media.clock().idle_sleepers() == live_watchdogs() && loop.pending_posts() == 0) return;
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the watchdog did not settle";
      loop.wait_for_post(milliseconds(1));
    }
  }
  // Moves virtual time in small steps, letting the threads catch up.
  void advance(milliseconds total, milliseconds step = milliseconds(4)) {
    // The watchdog must already sleep with its wake-up set before time moves. Otherwise it would
    // compute its next wake-up from the later time, and the test would depend on thread
    // scheduling.
    settle();
    for (milliseconds done{0}; done < total; done += step) {
      // The last step is cut so that exactly total passes: 10 ms in steps of 4 moves by 4, 4 and
      // 2. Settling after each step lets a thread that wakes act at that time, not after the whole
      // stretch.
      media.clock().advance(std::min(step, total - done));
      settle();
    }
  }
  // Advances until pred holds; false when it never did within limit.
  bool advance_until(const std::function<bool()>& pred, milliseconds limit,
                     milliseconds step = milliseconds(4)) {
    settle();
    for (milliseconds done{0}; done < limit; done += step) {
      // Checked before the first step, so a condition that already holds costs no virtual time. It
      // also runs between steps, with the threads settled, so pred sees a state at rest.
      if (pred()) return true;
      media.clock().advance(step);
      settle();
    }
    // One more look after the last step, for a condition that became true exactly at the limit.
    return pred();
  }

  std::shared_ptr<NativePlayer> player(const std::string& label = "wallpaper") {
    // Expects the label to have a player. The pointer returned shares ownership, so a test that
    // keeps it can still inspect the player after a teardown has taken it out of the registry.
    return find_player(state, label).value();
  }
  FakeVideoContent& content(const std::string& label = "wallpaper") {
    return *media.content_of(*platform.window(label));
  }
  FakeVideoPlayer& slot_player(unsigned slot) {
    // The reference points into the player, while the shared pointer fetched here is gone at the
    // end of the statement. It stays valid only as long as the registry, a watchdog or the test
    // itself still holds that player.
    return *dynamic_cast<FakeVideoPlayer*>(player()->slots[slot].player.get());
  }
  FakeVideoLayer& slot_layer_of(unsigned slot) {
    return *dynamic_cast<FakeVideoLayer*>(player()->slots[slot].layer.get());
  }
  FakeVideoLayer& backing() {
    return *dynamic_cast<FakeVideoLayer*>(player()->backing_layer.get());
  }
  // The loop counts milliseconds and the checks work in seconds, so 1500 becomes 1.5. This is
  // virtual time, which moves only when a test advances the clock.
  double now_s() { return platform.loop().now().count() / 1000.0; }
  // A field of the player, read under its lock (the watchdog may be about).
  template <class F>
  auto locked(F read) {
    // The pointer is declared before the lock so that it is destroyed after it: the mutex is
    // released while the player holding it surely still exists. It also means the registry lookup
    // is over before the player's lock is taken.
    std::shared_ptr<NativePlayer> p = player();
    PlayerLock lock(p->mutex);
    return read(*p);
  }
  bool crossfading() {
    return locked([](NativePlayer& p) { return p.crossfading; });
  }
  unsigned active() {
    return locked([](NativePlayer& p) { return p.active_slot; });
  }
  // Moves the clock one step and waits until the watchdog either asks the
  // main thread for something (true, left unanswered) or sleeps again.
  bool advance_to_post(milliseconds step) {
    // Unlike advance(), this never runs the loop, so a post stays in the queue and the watchdog
    // stays blocked on it. The test can then slip a command in between the request and its
    // execution.
    media.clock().advance(step);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // Pending posts are checked before sleepers, because a thread that has posted and waits is
      // not asleep. False means the tick passed without asking for the main thread, and the caller
      // may simply step again.
      if (platform.loop().pending_posts() > 0) return true;
      if (media.clock().idle_sleepers() == live_watchdogs()) return false;
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the watchdog did not settle";
        return false;
      }
      platform.loop().wait_for_post(milliseconds(1));
    }
  }

  // The order of these members is also their lifetime, with destruction from the bottom up. The
  // commands go before the state, media backend and platform that their PlayerEnv points into, and
  // the windows go before the host they were created with.
  TempDir tmp;
  FakePlatform platform;
  NullHost host;
  std::vector<std::unique_ptr<platform::Window>> windows;
  FakeMediaBackend media;
  NativePlayerState state;
  // Read when commands_ is built, where true turns the environment's media pointer into null.
  bool media_missing = false;
  std::unique_ptr<PlayerCommands> commands_;
  std::string a, b;
};

// ---- commands

TEST_F(PlayerTest, EveryCommandOfALabelWithoutPlayerSaysSo) {
  const std::vector<std::function<void(PlayerCommands&, shell::Reply)>> all = {
      [this](PlayerCommands& c, shell::Reply r) {
        c.load("overlay", (videos() / "x").string(), r);
      },
      [](PlayerCommands& c, shell::Reply r) {
        c.load_url("overlay", "https://media.nolu.test/x.mp4", r);
      },
      [](PlayerCommands& c, shell::Reply r) { c.play("overlay", r); },
      [](PlayerCommands& c, shell::Reply r) { c.pause("overlay", r); },
      [](PlayerCommands& c, shell::Reply r) { c.seek("overlay", 1, r); },
      [](PlayerCommands& c, shell::Reply r) { c.set_volume("overlay", 1, r); },
      [](PlayerCommands& c, shell::Reply r) { c.set_muted("overlay", true, r); },
      [](PlayerCommands& c, shell::Reply r) { c.get_status("overlay", r); },
      [](PlayerCommands& c, shell::Reply r) { c.get_debug_state("overlay", r); },
      [](PlayerCommands& c, shell::Reply r) { c.hide_layers("overlay", r); },
      [](PlayerCommands& c, shell::Reply r) { c.show_layers("overlay", r); },
  };
  fs::create_directories(videos());
  // With this file in place, load has an existing path inside the cache, so the missing player is
  // what it has to report, not a path error.
  std::ofstream(videos() / "x") << "x";
  for (std::size_t i = 0; i < all.size(); ++i) {
    Result<Json> r = call([&](shell::Reply reply) { all[i](commands(), reply); });
    ASSERT_FALSE(r.ok()) << i;
    EXPECT_EQ(r.error(), "native player not set up for overlay") << i;
  }
  // Teardown is the exception: with no player there is nothing to undo, so it succeeds with null
  // and callers need not know whether a setup took place.
  EXPECT_TRUE(ok([&](shell::Reply r) { commands().teardown("overlay", r); }).is_null());
}

TEST_F(PlayerTest, SetupThatFailsLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(PlayerTest&)> script;
    std::string label;
    std::string error;
  };
  const Case cases[] = {
      {"window missing", [](PlayerTest&) {}, "nowhere", "nowhere window not found"},
      {"no video here", [](PlayerTest& t) { t.media_missing = true; }, "wallpaper",
       "video playback is not available on this system"},
      {"no content area", [](PlayerTest& t) { t.media.content_error = "contentView is null"; },
       "wallpaper", "contentView is null"},
      {"second player", [](PlayerTest& t) { t.media.fail_players_after = 1; }, "wallpaper",
       "Failed to create AVPlayer"},
      {"second layer",
       [](PlayerTest& t) {
         (void)t.media.content(*t.platform.window("wallpaper"));
         // The limit sits on the content area, so the script first makes the backend create that
         // area for the window. A value of 1 lets the first layer through and fails the second,
         // which shows that a half-built player is undone.
         t.content().fail_player_layers_after = 1;
       },
       "wallpaper", "Failed to create AVPlayerLayer"},
      {"backing",
       [](PlayerTest& t) {
         (void)t.media.content(*t.platform.window("wallpaper"));
         t.content().fail_backing = true;
       },
       "wallpaper", "CALayer.layer returned null"},
  };
  for (const Case& c : cases) {
    // Each case starts from working defaults: -1 switches the counted failure off, and dropping
    // the commands makes the next commands() call read media_missing again after the script has
    // run.
    commands_.reset();
    media_missing = false;
    media.content_error.reset();
    media.fail_players_after = -1;
    c.script(*this);
    Result<Json> r = call([&](shell::Reply reply) { commands().setup(c.label, reply); });
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    // A failed setup must leave no registry entry, no media player and no thread. A partial entry
    // would let later commands work on a player that lacks a slot or its backing.
    EXPECT_TRUE(state.players.empty()) << c.what;
    EXPECT_EQ(media.players_alive(), 0) << c.what;
    EXPECT_EQ(live_watchdogs(), 0u) << c.what;
    // The area belongs to the window and outlives the failed setup, so its failure switches are
    // put back here for the next case. It is null as long as no case has created it.
    if (FakeVideoContent* area = media.content_of(*platform.window("wallpaper"))) {
      EXPECT_EQ(area->layer_count(), 0u) << c.what;
      area->fail_player_layers_after = -1;
      area->fail_backing = false;
    }
  }
}

TEST_F(PlayerTest, SetupStacksTwoSlotsOverABlackBacking) {
  setup();
  const auto stack = content().stack();
  // The stack reads from bottom to top: backing at -50, slot 1 at -2, slot 0 at -1. Slot 0 is on
  // top because it is the active slot of a fresh player, and the empty slot below starts nearly
  // transparent at 0.001.
  ASSERT_EQ(stack.size(), 3u);
  EXPECT_TRUE(stack[0]->is_backing());
  EXPECT_EQ(stack[0]->z(), -50);
  EXPECT_EQ(stack[0]->opacity(), 1.0f);
  EXPECT_EQ(stack[1], &slot_layer_of(1));
  EXPECT_EQ(stack[1]->z(), -2);
  EXPECT_EQ(stack[2], &slot_layer_of(0));
  EXPECT_EQ(stack[2]->z(), -1);
  EXPECT_EQ(stack[1]->opacity(), 0.001f);
  EXPECT_TRUE(content().black());
  // The layers follow the window's size, also after setup.
  ASSERT_TRUE(platform.window("wallpaper")->set_size({1920, 1080}).ok());
  EXPECT_EQ(slot_layer_of(0).frame(), (platform::Rect{0, 0, 1920, 1080}));
}

TEST_F(PlayerTest, LoadOnlyPlaysCanonicalFilesInsideTheCache) {
  const fs::path outside = tmp.path / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "b.mp4") << "b";
  // Two links that point in opposite directions. One lies inside the cache but leads out and must
  // be refused, the other lies outside but leads to a cached file and must be accepted. What
  // counts is the target after resolving, not the spelling of the path.
  fs::create_symlink(outside / "b.mp4", videos() / "escape.mp4");
  fs::create_symlink(videos() / "a.mp4", outside / "into.mp4");
  setup();
  // The path with three ".." climbs from videos to the temp directory and then enters outside, a
  // file that really exists. It is refused for its place and not for being unreachable. The videos
  // directory itself is refused too, since it is not a file within the cache.
  struct Case {
    fs::path path;
    std::string error;  // "" accepted
  } cases[] = {
      {videos() / "a.mp4", ""},
      {outside / "into.mp4", ""},  // a link from outside to a cached file
      {videos() / "escape.mp4", "path outside of wallpaper cache"},
      {videos() / ".." / ".." / ".." / "outside" / "b.mp4", "path outside of wallpaper cache"},
      {outside / "b.mp4", "path outside of wallpaper cache"},
      {videos(), "path outside of wallpaper cache"},
      {videos() / "missing.mp4", "path not accessible: No such file or directory"},
  };
  for (const Case& c : cases) {
    Result<Json> r =
        call([&](shell::Reply reply) { commands().load("wallpaper", c.path.string(), reply); });
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.path;
      // What plays is the checked canonical path.
      EXPECT_EQ(debug()["current_source"], a) << c.path;
    } else {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.error(), c.error) << c.path;
    }
  }
  // With the directory gone, both the cache root and the file are missing. The expected message
  // names the root, so the root's own failure is what gets reported.
  fs::remove_all(videos());
  Result<Json> r = call([&](shell::Reply reply) { commands().load("wallpaper", a, reply); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "videos dir not accessible: No such file or directory");
}

TEST_F(PlayerTest, LoadUrlTakesOnlyAllowedHttpsHosts) {
  setup();
  for (const char* url : {"http://media.nolu.test/a.mp4", "ftp://media.nolu.test/a.mp4",
                          "https://elsewhere.test/a.mp4", "not a url"}) {
    Result<Json> r =
        call([&](shell::Reply reply) { commands().load_url("wallpaper", url, reply); });
    ASSERT_FALSE(r.ok()) << url;
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // reason after the prefix differs between the bad URLs and is left open.
    EXPECT_EQ(r.error().rfind("invalid fetch URL: ", 0), 0u) << r.error();
  }
  const std::string url = "https://media.nolu.test/clip.mp4";
  ok([&](shell::Reply r) { commands().load_url("wallpaper", url, r); });
  // A URL goes to the player exactly as given, unlike a file path, which is first replaced by its
  // canonical form.
  EXPECT_EQ(debug()["current_source"], url);
  EXPECT_EQ(slot_player(0).location(), url);
}

TEST_F(PlayerTest, StatusOfAnEmptyPlayer) {
  setup();
  EXPECT_EQ(
      status(),
      (Json{{"current_time", 0.0}, {"duration", 0.0}, {"paused", true}, {"has_item", false}}));
}

TEST_F(PlayerTest, PlayWithNothingLoadedOnlyClearsPaused) {
  setup();
  ok([&](shell::Reply r) { commands().pause("wallpaper", r); });
  // The pause may have reached the slot's player, so its calls are cleared. What the check below
  // sees is then the work of play alone: the flag changes, but an empty player is not told to
  // start.
  slot_player(0).clear_calls();
  EXPECT_TRUE(play_now().is_null());
  EXPECT_FALSE(player()->paused);
  EXPECT_TRUE(slot_player(0).calls().empty());
}

TEST_F(PlayerTest, FirstLoadShowsPausedThenPlayStartsItAndLoadsTheReserveCopy) {
  setup();
  load(a);
  // With nothing playing there is nothing to fade from, so the first load goes straight into the
  // active slot and is fully visible, held at its start until play.
  EXPECT_EQ(slot_layer_of(0).opacity(), 1.0f);
  Json s = status();
  EXPECT_EQ(s["has_item"], true);
  EXPECT_EQ(s["paused"], true);
  EXPECT_EQ(s["duration"], 30.0);

  play_now();
  Json d = debug();
  EXPECT_EQ(d["active_slot"], 0);
  EXPECT_TRUE(d["pending_slot"].is_null());
  EXPECT_EQ(d["slots"][0]["rate"], 1.0);
  // A long video: its copy comes only near the loop point.
  EXPECT_TRUE(d["slots"][1]["source"].is_null());
  EXPECT_FALSE(slot_player(1).has_item());

  advance(milliseconds(500));
  s = status();
  EXPECT_EQ(s["paused"], false);
  EXPECT_NEAR(s["current_time"].get<double>(), 0.5, 0.01);

  ASSERT_TRUE(advance_until([&] { return slot_player(1).has_item(); }, milliseconds(19000),
                            milliseconds(40)));
  // Counted back from the end of the clip: 30 s less 1.75 s is 28.25 s, less kReserveLoadAhead.
  // The tolerance of 0.25 s takes in the watchdog's tick and the 40 ms steps of the wait.
  EXPECT_NEAR(now_s(), 30 - 1.75 - kReserveLoadAhead, 0.25);
  d = debug();
  EXPECT_EQ(d["slots"][1]["source"], a);
  // The copy is loaded but must be neither seen nor heard: nearly transparent, at volume 0 and
  // muted as well.
  EXPECT_FLOAT_EQ(d["slots"][1]["opacity"].get<float>(), 0.001f);
  EXPECT_EQ(d["slots"][1]["volume"], 0.0);
  EXPECT_TRUE(slot_player(1).muted());
}

TEST_F(PlayerTest, VolumeIsLimitedToTheUnitRange) {
  setup();
  load(a);
  const struct {
    double in;
    float stored;
  } cases[] = {{1.7, 1.0f}, {-0.2, 0.0f}, {0.25, 0.25f}};
  for (const auto& c : cases) {
    ok([&](shell::Reply r) { commands().set_volume("wallpaper", c.in, r); });
    // The command clamps before it stores: 1.7 becomes 1 and -0.2 becomes 0. The third value,
    // 0.25, has an exact float form, so plain equality is enough for it.
    EXPECT_EQ(player()->target_volume, c.stored) << c.in;
    EXPECT_EQ(slot_player(0).volume(), c.stored) << c.in;
  }
  ok([&](shell::Reply r) { commands().set_muted("wallpaper", true, r); });
  // Muting works twice over, through the volume and through the player's own flag. Code that
  // raises the volume later has to respect the mute too, or the sound would depend on the flag
  // alone.
  EXPECT_EQ(slot_player(0).volume(), 0.0f);
  EXPECT_TRUE(slot_player(0).muted());
}

TEST_F(PlayerTest, SeekClampsAtZeroAndAlsoMovesTheItemThatWaits) {
  setup();
  load(a);
  play_now();
  advance(milliseconds(200));
  load(b);                                                 // pending in slot 1, paused at its start
  EXPECT_EQ(status()["current_time"].get<double>(), 0.2);  // the active item still reports
  ok([&](shell::Reply r) { commands().seek("wallpaper", 12.5, r); });
  EXPECT_EQ(slot_player(0).current_time(), 12.5);
  // The waiting item is moved along with the active one, so a play after the seek starts the new
  // clip at 12.5 s as well.
  EXPECT_EQ(slot_player(1).current_time(), 12.5);
  ok([&](shell::Reply r) { commands().seek("wallpaper", -3, r); });
  EXPECT_EQ(slot_player(0).current_time(), 0.0);
  // Seeking is no reason to give up the waiting item. It keeps its slot and still needs a play to
  // come on screen.
  EXPECT_EQ(player()->pending_slot, 1u);
}

TEST_F(PlayerTest, HideThenShowLeavesTheSlotsDarkUntilTheNextLayering) {
  setup();
  load(a);
  play_now();
  ok([&](shell::Reply r) { commands().hide_layers("wallpaper", r); });
  EXPECT_EQ(slot_layer_of(0).opacity(), 0.0f);
  EXPECT_EQ(slot_layer_of(1).opacity(), 0.0f);
  EXPECT_EQ(backing().opacity(), 0.0f);
  EXPECT_EQ(slot_player(0).rate(), 0.0f);
  // Hiding stops the player's rate but does not record a pause. The paused flag stands for what
  // the user asked for, and hiding the layers does not change that.
  EXPECT_FALSE(player()->paused);
  ok([&](shell::Reply r) { commands().show_layers("wallpaper", r); });
  EXPECT_EQ(backing().opacity(), 1.0f);
  EXPECT_EQ(slot_layer_of(0).opacity(), 0.0f);
  // Volume 1 changes nothing audible here. The command serves because it applies the layering
  // again, and that is what brings the active slot back from 0 to full opacity.
  ok([&](shell::Reply r) { commands().set_volume("wallpaper", 1, r); });
  EXPECT_EQ(slot_layer_of(0).opacity(), 1.0f);
}

// ---- the play crossfade

TEST_F(PlayerTest, PlayCrossfadesToTheNewItemAndAnswersWhenItIsOnScreen) {
  // Shorter than the load-ahead: its copy for the loop comes with the swap.
  media.add_media("file://" + b, {8.0, milliseconds(100)});
  setup();
  ok([&](shell::Reply r) { commands().set_volume("wallpaper", 0.8, r); });
  load(a);
  play_now();
  advance(milliseconds(1000));
  load(b);
  EXPECT_EQ(player()->pending_slot, 1u);
  // Loading and playing have already written to this layer's change list. The index marks where
  // the crossfade's own changes begin.
  const std::size_t out_changes_before = slot_layer_of(0).changes().size();

  const double started = now_s();
  Answer played, status_after, paused_after, other_label;
  commands().play("wallpaper", played.reply());
  // These two wait behind the unfinished play because commands of one label run one after another.
  // The overlay query has a lane of its own and is answered at once, even though its answer is
  // that no player exists.
  commands().get_status("wallpaper", status_after.reply());
  commands().pause("wallpaper", paused_after.reply());
  commands().get_status("overlay", other_label.reply());
  EXPECT_FALSE(played.answered());
  EXPECT_FALSE(status_after.answered());
  EXPECT_TRUE(other_label.answered());  // another window's player is not held up

  // Started: the incoming layer is opaque under the still opaque outgoing one.
  EXPECT_EQ(slot_layer_of(1).opacity(), 1.0f);
  EXPECT_EQ(slot_layer_of(1).z(), -2);
  EXPECT_EQ(slot_layer_of(0).opacity(), 1.0f);
  EXPECT_EQ(slot_layer_of(0).z(), -1);
  EXPECT_EQ(slot_player(1).volume(), 0.0f);
  EXPECT_EQ(slot_player(1).rate(), 1.0f);

  // The gate holds the fade while the incoming item has not opened.
  advance(milliseconds(96));
  EXPECT_EQ(slot_layer_of(0).opacity(), 1.0f);

  // Half way through the fade: half the picture, the sound split in two.
  bool saw_half = false;
  while (!played.answered() && now_s() - started < 5) {
    // At an even pace, 16 ms of a 1.5 s fade changes the opacity by about 0.011. The window around
    // one half is 0.04 wide, so the sampling cannot step over it.
    advance(milliseconds(16));
    const float o = slot_layer_of(0).opacity();
    if (std::abs(o - 0.5f) < 0.02f) {
      saw_half = true;
      // The volume was set to 0.8, so half way each player gets 0.8 times 0.5, which is 0.4. The
      // target is shared out between the two and never exceeded by their sum.
      EXPECT_NEAR(slot_player(0).volume(), 0.4f, 0.02f);
      EXPECT_NEAR(slot_player(1).volume(), 0.4f, 0.02f);
    }
  }
  ASSERT_TRUE(played.answered());
  EXPECT_TRUE(played.get().ok());
  EXPECT_TRUE(saw_half);
  // The gate opened at 0.14 s (opened at 0.1, moved past 0.04), then 0.14 s
  // of settling and a 1.5 s fade.
  EXPECT_NEAR(now_s() - started, 0.14 + 0.14 + 1.5, 0.05);

  // The outgoing layer only ever went down, never below the floor, until the swap.
  std::vector<float> out;
  const auto& changes = slot_layer_of(0).changes();
  // Entries are texts such as "opacity 0.5". The prefix test leaves out other kinds of change, and
  // the number starts after the eight characters of "opacity ".
  for (std::size_t i = out_changes_before; i < changes.size(); ++i)
    if (changes[i].rfind("opacity ", 0) == 0) out.push_back(std::stof(changes[i].substr(8)));
  // The fade stops at its floor of 0.001, so the first exact 0 can come only from the swap that
  // hides the old slot. Ten or more entries before it show that the fade went in steps and did not
  // jump.
  const auto swap = std::find(out.begin(), out.end(), 0.0f);
  ASSERT_NE(swap, out.end());
  ASSERT_GE(swap - out.begin(), 10);
  for (auto it = out.begin() + 1; it != swap; ++it) {
    EXPECT_LE(*it, *(it - 1));
    EXPECT_GE(*it, 0.001f);
  }
  EXPECT_EQ(out.back(), 0.001f);  // then the reserve copy, nearly transparent

  const Json d = debug();
  EXPECT_EQ(d["active_slot"], 1);
  EXPECT_EQ(d["current_source"], b);
  EXPECT_TRUE(d["pending_slot"].is_null());
  EXPECT_EQ(d["crossfading"], false);
  // The old slot now holds a paused copy of the new source for the loop.
  EXPECT_EQ(d["slots"][0]["source"], b);
  EXPECT_FLOAT_EQ(d["slots"][0]["opacity"].get<float>(), 0.001f);
  // The slots have traded places: the new active one is on top at -1 and the old one lies below at
  // -2, ready to be the lower layer of the next crossfade.
  EXPECT_EQ(slot_layer_of(1).z(), -1);
  EXPECT_EQ(slot_layer_of(0).z(), -2);
  EXPECT_NEAR(slot_player(1).volume(), 0.8f, 1e-6);

  // The commands that waited ran after it, in order.
  ASSERT_TRUE(status_after.answered());
  // The status reads unpaused although a pause was sent before either was answered. It ran in the
  // order of sending, after the play and before the pause.
  EXPECT_EQ(status_after.get().value()["paused"], false);
  ASSERT_TRUE(paused_after.answered());
  EXPECT_TRUE(player()->paused);
}

TEST_F(PlayerTest, AGateThatNeverOpensStillSwapsAfterItsLimit) {
  // The clip opens without delay, yet its last field keeps the gate from ever being satisfied. The
  // fade then has to start because of the gate's time limit.
  media.add_media("file://" + b, {30.0, milliseconds(0), false});
  setup();
  load(a);
  play_now();
  load(b);
  const double started = now_s();
  Answer played;
  commands().play("wallpaper", played.reply());
  ASSERT_TRUE(advance_until([&] { return played.answered(); }, milliseconds(5000)));
  // 1.5 s of waiting at the gate, 0.14 s of settling and 1.5 s of fade give 3.14 s. Without the
  // limit the play would never answer, and the commands behind it in the lane would wait forever.
  EXPECT_NEAR(now_s() - started, 1.5 + 0.14 + 1.5, 0.05);
  EXPECT_EQ(player()->active_slot, 1u);
}

TEST_F(PlayerTest, AMutedPlayerStaysSilentThroughTheCrossfade) {
  setup();
  ok([&](shell::Reply r) { commands().set_muted("wallpaper", true, r); });
  load(a);
  play_now();
  load(b);
  // Cleared after both loads, so that the lists hold just what the crossfade sends. A single
  // volume step above 0 would be a burst of sound from a muted player, even if the end state were
  // right.
  slot_player(0).clear_calls();
  slot_player(1).clear_calls();
  Answer played;
  commands().play("wallpaper", played.reply());
  ASSERT_TRUE(advance_until([&] { return played.answered(); }, milliseconds(5000)));
  for (unsigned slot : {0u, 1u})
    for (const std::string& call : slot_player(slot).calls()) {
      if (call.rfind("volume", 0) == 0) {
        EXPECT_EQ(call, "volume 0") << slot;
      }
      if (call.rfind("muted", 0) == 0) {
        EXPECT_EQ(call, "muted 1") << slot;
      }
    }
  EXPECT_TRUE(slot_player(1).muted());
}

TEST_F(PlayerTest, AFailedReserveReloadAfterTheSwapIsNotAnErrorOfThePlayingVideo) {
  media.add_media("file://" + b, {8.0});  // its copy is due at once
  setup();
  load(a);
  play_now();
  load(b);
  // Set after load(b) has used this location successfully, so the one failure hits the next load
  // of it, the copy that follows the swap.
  media.fail_replace("file://" + b, 1);  // the reload into the old slot
  std::optional<Result<Json>> played;
  std::optional<PlayerSource> reserve_then;
  float reserve_opacity_then = -1;
  // The reply itself takes the snapshot. Once advance_until returns, the watchdog may have had
  // another tick and repaired the slot, and the state between would be gone.
  commands().play("wallpaper", [&](Result<Json> r) {
    played = std::move(r);
    // As the answer leaves, before the watchdog's next tick.
    reserve_then = locked([](NativePlayer& p) { return p.slots[0].source; });
    reserve_opacity_then = slot_layer_of(0).opacity();
  });
  ASSERT_TRUE(advance_until([&] { return played.has_value(); }, milliseconds(5000)));
  EXPECT_TRUE(played->ok());
  EXPECT_EQ(active(), 1u);
  // The old slot still names its former source, so the failed load did not mark it as holding a
  // copy. At opacity 0 the outdated picture cannot show.
  EXPECT_EQ(reserve_then, (PlayerSource{a, false}));
  EXPECT_EQ(reserve_opacity_then, 0.0f);
  // The watchdog loads the copy at its next tick.
  ASSERT_TRUE(advance_until([&] { return debug()["slots"][0]["source"] == b; }, milliseconds(200)));
  EXPECT_FLOAT_EQ(slot_layer_of(0).opacity(), 0.001f);
}

// ---- the step machine on its own

class CrossfadeSteps : public PlayerTest {
 protected:
  // A playing a, b waiting in slot 1, and a crossfade planned as play would.
  std::unique_ptr<Crossfade> planned() {
    setup();
    load(a);
    play_now();
    load(b);
    std::shared_ptr<NativePlayer> p = player();  // the registry's lock before the player's
    PlayerLock lock(p->mutex);
    p->crossfading = true;
    // The plan carries the number that is current now. A command that takes over raises the
    // player's number, and by that difference a running crossfade knows it has been overtaken.
    ++p->transition_id;
    return std::make_unique<Crossfade>(
        p, CrossfadePlan{PlayerSource{b, false}, 0, 1, p->transition_id});
  }
  // Steps until the machine is in phase (moving time by each step's wait).
  void step_to(Crossfade& c, Crossfade::Phase phase) {
    // The machine never sleeps by itself; each step returns how long to wait. Moving the clock by
    // that amount stops it exactly between two phases. The assertion ends the loop if the machine
    // finishes before reaching the phase asked for.
    while (c.phase() != phase) {
      Crossfade::Step s = c.step();
      ASSERT_FALSE(s.done);
      media.clock().advance(s.wait);
      platform.loop().run_pending();
    }
  }
};

TEST_F(CrossfadeSteps, ACommandBetweenTheFadeAndTheFinishWins) {
  auto crossfade = planned();
  step_to(*crossfade, Crossfade::Phase::Finish);
  // The fade is over but the swap has not happened, the last moment at which a command can still
  // come first. Finish must notice the pause and leave the slots as the pause set them.
  ok([&](shell::Reply r) { commands().pause("wallpaper", r); });
  Crossfade::Step s = crossfade->step();
  EXPECT_TRUE(s.done);
  EXPECT_TRUE(s.result.ok());
  // The pause left the old slot active and visible, the new one waiting.
  const Json d = debug();
  EXPECT_EQ(d["active_slot"], 0);
  EXPECT_EQ(d["pending_slot"], 1);
  EXPECT_EQ(d["current_source"], a);
  EXPECT_EQ(slot_layer_of(0).opacity(), 1.0f);
  // The new clip played silently during the fade. It is stopped and rewound, so a later play shows
  // it from its beginning.
  EXPECT_EQ(slot_player(1).current_time(), 0.0);
  EXPECT_EQ(slot_player(1).rate(), 0.0f);
}

TEST_F(CrossfadeSteps, ATeardownStopsItAtItsNextStep) {
  auto crossfade = planned();
  step_to(*crossfade, Crossfade::Phase::Fade);
  // Teardown takes the player out of the registry. This pointer keeps it and its layers alive so
  // that the test can compare them before and after the next step.
  std::shared_ptr<NativePlayer> keep = player();
  ok([&](shell::Reply r) { commands().teardown("wallpaper", r); });
  const std::size_t changes =
      dynamic_cast<FakeVideoLayer*>(keep->slots[0].layer.get())->changes().size();
  Crossfade::Step s = crossfade->step();
  EXPECT_TRUE(s.done);
  EXPECT_TRUE(s.result.ok());
  // The number of changes stays the same, so the step touched no layer that had been torn down.
  // Its result is still ok, because being overtaken is not an error of the play.
  EXPECT_EQ(dynamic_cast<FakeVideoLayer*>(keep->slots[0].layer.get())->changes().size(), changes);
  EXPECT_EQ(keep->active_slot, 0u);
}

TEST_F(CrossfadeSteps, APoisonedLockEndsItWithTheLockError) {
  auto crossfade = planned();
  step_to(*crossfade, Crossfade::Phase::Gate);
  std::shared_ptr<NativePlayer> p = player();
  try {
    // An exception that unwinds through a held PlayerLock marks the mutex as poisoned. Whatever
    // the holder was changing may be half done, so later lockers get an error instead of that
    // state.
    PlayerLock lock(p->mutex);
    throw std::runtime_error("failure inside");
  } catch (const std::runtime_error&) {
  }
  Crossfade::Step s = crossfade->step();
  ASSERT_TRUE(s.done);
  ASSERT_FALSE(s.result.ok());
  EXPECT_EQ(s.result.error(), kPoisonedLock);
}

TEST_F(PlayerTest, APoisonedPlayerAnswersTheLockErrorAndItsWatchdogEnds) {
  setup();
  load(a);
  std::shared_ptr<NativePlayer> p = player();
  try {
    PlayerLock lock(p->mutex);
    throw std::runtime_error("failure inside");
  } catch (const std::runtime_error&) {
  }
  const std::vector<std::function<void(PlayerCommands&, shell::Reply)>> all = {
      [&](PlayerCommands& c, shell::Reply r) { c.load("wallpaper", a, r); },
      [](PlayerCommands& c, shell::Reply r) { c.play("wallpaper", r); },
      [](PlayerCommands& c, shell::Reply r) { c.pause("wallpaper", r); },
      [](PlayerCommands& c, shell::Reply r) { c.seek("wallpaper", 1, r); },
      [](PlayerCommands& c, shell::Reply r) { c.set_volume("wallpaper", 1, r); },
      [](PlayerCommands& c, shell::Reply r) { c.set_muted("wallpaper", true, r); },
      [](PlayerCommands& c, shell::Reply r) { c.get_status("wallpaper", r); },
      [](PlayerCommands& c, shell::Reply r) { c.get_debug_state("wallpaper", r); },
      [](PlayerCommands& c, shell::Reply r) { c.hide_layers("wallpaper", r); },
      [](PlayerCommands& c, shell::Reply r) { c.show_layers("wallpaper", r); },
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    Result<Json> r = call([&](shell::Reply reply) { all[i](commands(), reply); });
    ASSERT_FALSE(r.ok()) << i;
    EXPECT_EQ(r.error(), kPoisonedLock) << i;
  }
  // A tick later the thread has met the poisoned lock too and ended. If it carried on, the player
  // would be kept alive for good.
  advance(milliseconds(80));
  EXPECT_EQ(live_watchdogs(), 0u);
}

// ---- the watchdog

TEST_F(PlayerTest, TheWatchdogLoopsByCrossfadeIntoTheReserveCopy) {
  media.add_media("file://" + a, {3.0});
  setup();
  load(a);
  play_now();
  std::vector<unsigned> actives{0};
  double max_time = 0;
  // Ends after three changes of the active slot, or after 12 virtual seconds so that a loop that
  // never comes fails on the comparison below and does not run forever.
  while (actives.size() < 4 && now_s() < 12) {
    advance(milliseconds(40));
    // A status poll never waits for the watchdog's crossfade.
    const Json s = status();
    max_time = std::max(max_time, s["current_time"].get<double>());
    const unsigned now_active = active();
    if (now_active != actives.back()) actives.push_back(now_active);
  }
  EXPECT_EQ(actives, (std::vector<unsigned>{0, 1, 0, 1}));
  EXPECT_LT(max_time, 3.0);  // never reached the end: the loop came first
  EXPECT_EQ(debug()["current_source"], a);
  // Layers may be changed on the main thread only. The watchdog has to post its changes to the
  // loop, and the fake counts those made from another thread.
  EXPECT_EQ(content("wallpaper").off_main_changes(), 0);
}

TEST_F(PlayerTest, ALongVideoHoldsItsCopyOnlyFromTheLoadAheadToTheLoop) {
  setup();
  load(a);  // 30 s
  play_now();
  const auto holds = [&](unsigned slot) { return slot_player(slot).has_item(); };
  ASSERT_TRUE(advance_until([&] { return holds(1); }, milliseconds(19000), milliseconds(40)));
  const double loaded_at = now_s();
  // Loading too early would keep two decoded copies of a long clip for no use. The margin of 0.1 s
  // allows for the tick and the 40 ms step.
  EXPECT_GE(loaded_at, 30 - 1.75 - kReserveLoadAhead - 0.1);
  // The loop crosses over into the copy...
  ASSERT_TRUE(advance_until([&] { return active() == 1; }, milliseconds(12000), milliseconds(40)));
  // ...and the slot it left lets go of its item a little into the new loop,
  // dark.
  ASSERT_TRUE(advance_until([&] { return !crossfading(); }, milliseconds(3000), milliseconds(20)));
  EXPECT_TRUE(holds(0));  // not at the seam
  // The old copy is kept through the swap and dropped slightly later, so the release does not fall
  // on the moment at which the loop is visible.
  ASSERT_TRUE(advance_until([&] { return !holds(0); }, milliseconds(3000), milliseconds(20)));
  EXPECT_NEAR(status()["current_time"].get<double>(), kReserveReleaseAfter, 0.15);
  const std::vector<std::string> left = slot_player(0).calls();
  EXPECT_NE(std::find(left.begin(), left.end(), "release"), left.end());
  EXPECT_TRUE(debug()["slots"][0]["source"].is_null());
  EXPECT_EQ(slot_layer_of(0).opacity(), 0.0f);
  EXPECT_EQ(debug()["current_source"], a);
  // A new copy comes near the next loop point, which crosses over again.
  const double swapped_at = now_s();
  ASSERT_TRUE(advance_until([&] { return holds(0); }, milliseconds(25000), milliseconds(40)));
  // Counted from after the release. More than 10 s with an empty slot shows that the copy is bound
  // to the approach of the loop point and is not reloaded right after being let go.
  EXPECT_GT(now_s() - swapped_at, 10.0);
  ASSERT_TRUE(advance_until([&] { return active() == 0; }, milliseconds(12000), milliseconds(40)));
  EXPECT_EQ(content("wallpaper").off_main_changes(), 0);
}

TEST_F(PlayerTest, APauseDuringALoopCrossfadeDropsItsLaterLayerChanges) {
  media.add_media("file://" + a, {3.0});
  setup();
  load(a);
  play_now();
  ASSERT_TRUE(advance_until([&] { return crossfading(); }, milliseconds(3000)));
  // Catch the watchdog waiting for the main thread with a layer change.
  bool caught = false;
  // The watchdog posts at some ticks and not at others, so single steps are tried until a post is
  // caught, for at most 400 times 4 ms, or 1.6 s of virtual time.
  for (int i = 0; i < 400 && !caught; ++i) caught = advance_to_post(milliseconds(4));
  ASSERT_TRUE(caught);
  // The pause comes first; the waiting block finds a new transition and is dropped.
  PlayerCommands& c = commands();
  // The test thread is the main thread, so the pause runs at once while the watchdog's post still
  // waits in the queue. settle() then runs that post, which has become outdated.
  ok([&](shell::Reply r) { c.pause("wallpaper", r); });
  settle();
  advance(milliseconds(500));
  EXPECT_FALSE(crossfading());
  // The interrupted loop is taken back in full: the old slot stays active and opaque, and the copy
  // is again silent, nearly transparent and at its start, ready for the next attempt.
  EXPECT_EQ(active(), 0u);
  EXPECT_EQ(slot_layer_of(0).opacity(), 1.0f);
  EXPECT_FLOAT_EQ(slot_layer_of(1).opacity(), 0.001f);
  EXPECT_EQ(slot_player(1).rate(), 0.0f);
  EXPECT_EQ(slot_player(1).current_time(), 0.0);
}

TEST_F(PlayerTest, StoppingAtExitNeverWaitsForTheMainLoop) {
  media.add_media("file://" + a, {3.0});
  setup();
  load(a);
  play_now();
  ASSERT_TRUE(advance_until([&] { return crossfading(); }, milliseconds(3000)));
  bool caught = false;
  for (int i = 0; i < 400 && !caught; ++i) caught = advance_to_post(milliseconds(4));
  ASSERT_TRUE(caught);  // the watchdog waits for the main thread

  // The main loop has stopped: nothing here pumps it.
  FakeVideoContent& area = content();
  // stop_players has to return although a watchdog is blocked on a post that will not run. Waiting
  // for that thread here would be a deadlock, since this thread is the one that would have to run
  // the post.
  stop_players(state);
  EXPECT_TRUE(state.players.empty());
  EXPECT_EQ(area.layer_count(), 0u);
  // Gone immediately, unlike after a teardown command, where the media players live until the
  // watchdog's next tick. At exit there may be no next tick to count on.
  EXPECT_EQ(media.players_alive(), 0);
  // Woken without the main thread, the watchdog goes back to sleep...
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Real-time polling in place of settle(), because settle() would run the queued posts and so
  // stand in for the main loop that is supposed to have stopped.
  while (media.clock().idle_sleepers() != 1) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up);
    std::this_thread::sleep_for(milliseconds(1));
  }
  // ...and ends at its next step without touching a layer.
  advance(milliseconds(100));
  EXPECT_EQ(live_watchdogs(), 0u);
  EXPECT_EQ(area.off_main_changes(), 0);
}

TEST_F(PlayerTest, TheWatchdogLeavesAPausedOrWaitingPlayerAlone) {
  media.add_media("file://" + a, {1.0});
  setup();
  load(a);
  play_now();
  advance(milliseconds(200));
  ok([&](shell::Reply r) { commands().pause("wallpaper", r); });
  // A clip of 1 s put at 0.99 s is as close to a loop as it gets. If the watchdog ignored the
  // pause, the 500 ms that follow would show a rewind or a crossfade.
  ok([&](shell::Reply r) { commands().seek("wallpaper", 0.99, r); });
  slot_player(0).clear_calls();
  slot_player(1).clear_calls();
  advance(milliseconds(500));
  EXPECT_TRUE(slot_player(0).calls().empty());
  EXPECT_TRUE(slot_player(1).calls().empty());

  ok([&](shell::Reply r) { commands().play("wallpaper", r); });
  load(b);  // waits for play while the active video runs out
  slot_player(0).clear_calls();
  slot_player(1).clear_calls();
  // The clip ends about 10 ms in and is rewound once. The remaining time is less than its length
  // of 1 s, so exactly one seek and one play are expected.
  advance(milliseconds(600));
  // The running video is only kept going (rewound in place); the waiting
  // item is the command's: no reserve load, no loop into it.
  EXPECT_EQ(slot_player(0).calls(), (std::vector<std::string>{"seek 0", "play"}));
  EXPECT_TRUE(slot_player(1).calls().empty());
  EXPECT_EQ(active(), 0u);
  EXPECT_FALSE(crossfading());
}

TEST_F(PlayerTest, TheWatchdogRunsOnlyWhileSomethingPlays) {
  media.add_media("file://" + a, {3.0});
  setup();
  advance(milliseconds(400));
  EXPECT_EQ(live_watchdogs(), 0u) << "set up, nothing loaded";
  load(a);
  // Three seconds is short enough for the reserve copy to be wanted at once, so the load already
  // starts a thread, even before any play.
  EXPECT_EQ(live_watchdogs(), 1u) << "loaded: its reserve copy is due";
  play_now();
  play_now();  // a second play keeps the one watchdog
  advance(milliseconds(160));
  EXPECT_EQ(live_watchdogs(), 1u) << "playing";
  ok([&](shell::Reply r) { commands().pause("wallpaper", r); });
  advance(milliseconds(160));
  EXPECT_EQ(live_watchdogs(), 0u) << "paused";
  load(b);
  EXPECT_EQ(live_watchdogs(), 0u) << "loaded while paused: it waits for play";
  // 2.9 s lies near the end of the clip, where a playing video would need its loop. Being paused
  // outweighs the position, so no thread is started for it.
  ok([&](shell::Reply r) { commands().seek("wallpaper", 2.9, r); });
  advance(milliseconds(160));
  EXPECT_EQ(live_watchdogs(), 0u) << "sought while paused";
  teardown_all();
}

// Every way playback starts again brings the watchdog back, so the video
// loops; the thread never ends while something plays, and never runs twice.
TEST_F(PlayerTest, PlaybackThatStartsAgainLoopsAgain) {
  media.add_media("file://" + a, {3.0});
  media.add_media("file://" + b, {3.0});
  auto pause = [](PlayerTest& t) {
    t.ok([&](shell::Reply r) { t.commands().pause("wallpaper", r); });
  };
  // Paused until its watchdog has ended.
  auto pause_until_idle = [&](PlayerTest& t) {
    // Waiting until the thread has really ended makes the next play start a new one. The case
    // after the first leaves this wait out on purpose, to meet the old thread while it is still
    // running.
    pause(t);
    t.advance(milliseconds(160));
    ASSERT_EQ(live_watchdogs(), 0u);
  };
  const struct {
    const char* what;
    std::function<void(PlayerTest&)> script;
    // Refers to the fixture's a or b, which outlive the table.
    const std::string& then_playing;
  } cases[] = {
      {"paused, then played",
       [&](PlayerTest& t) {
         pause_until_idle(t);
         t.play_through();
       },
       a},
      {"paused and played again before the watchdog's next tick",
       [&](PlayerTest& t) {
         pause(t);
         t.play_through();
       },
       a},
      {"paused, a new clip loaded, then played into",
       [&](PlayerTest& t) {
         pause_until_idle(t);
         t.load(t.b);
         t.play_through();
       },
       b},
      {"paused during a loop crossfade, then played",
       [&](PlayerTest& t) {
         ASSERT_TRUE(t.advance_until([&] { return t.crossfading(); }, milliseconds(3000)));
         pause(t);
         t.advance(milliseconds(400));
         ASSERT_EQ(live_watchdogs(), 0u);
         t.play_through();
       },
       a},
      {"a new clip played into while playing",
       [&](PlayerTest& t) {
         t.load(t.b);
         t.play_through();
       },
       b},
      {"a crossfade that ends while no watchdog runs",
       [&](PlayerTest& t) {
         pause_until_idle(t);
         t.load(t.b);
         std::shared_ptr<NativePlayer> p = t.player();
         // The lambda is called on the spot so that its lock covers the flags, the new transition
         // number and the plan, and is released before the first step, which needs the lock
         // itself.
         Crossfade crossfade = [&] {
           PlayerLock lock(p->mutex);
           // Set by hand because the play command would start a watchdog. This way the crossfade's
           // own ending is left as what must bring one back.
           p->paused = false;
           p->crossfading = true;
           ++p->transition_id;
           return Crossfade(p, CrossfadePlan{PlayerSource{t.b, false}, 0, 1, p->transition_id});
         }();
         ASSERT_EQ(live_watchdogs(), 0u);
         for (;;) {
           Crossfade::Step s = crossfade.step();
           if (s.done) break;
           t.advance(s.wait);
         }
       },
       b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setup();
    load(a);
    play_now();
    advance(milliseconds(400));
    c.script(*this);
    // A failed ASSERT inside a script returns from that lambda alone. Without this check the case
    // would go on with a player in an unexpected state.
    if (HasFatalFailure()) return;
    settle();
    EXPECT_EQ(live_watchdogs(), 1u);
    // Remembering the slot makes the check independent of how many swaps the script caused. With 3
    // s clips, a watchdog at work changes the slot within the 4 s allowed.
    const unsigned from = active();
    EXPECT_TRUE(advance_until([&] { return active() != from; }, milliseconds(4000)))
        << "never looped";
    EXPECT_EQ(debug()["current_source"], c.then_playing);
    EXPECT_EQ(live_watchdogs(), 1u);
    teardown_all();
  }
}

TEST_F(PlayerTest, AVideoAtItsEndWithoutAReadyCopyIsRewoundInPlace) {
  media.add_media("file://" + a, {2.0});
  setup();
  load(a);
  play_now();
  // The copy in slot 1 never becomes ready, so there is nothing to cross over into and the active
  // clip runs to its end.
  slot_player(1).hold_opening(true);
  slot_player(0).clear_calls();
  ASSERT_TRUE(advance_until(
      [&] {
        const auto calls = slot_player(0).calls();
        return std::find(calls.begin(), calls.end(), "seek 0") != calls.end();
      },
      milliseconds(2500)));
  // One rewind and one start. The limit of 2.5 s lies before the second end at about 4 s, so a
  // repeated pair would mean the watchdog acted twice on the same end.
  EXPECT_EQ(slot_player(0).calls(), (std::vector<std::string>{"seek 0", "play"}));
  EXPECT_EQ(active(), 0u);
  EXPECT_GE(now_s(), 2.0);
}

TEST_F(PlayerTest, AStalledPlayerIsRestartedAtMostOncePerSecond) {
  setup();
  load(a);
  play_now();
  advance(milliseconds(12000), milliseconds(20));
  slot_player(0).clear_calls();
  std::vector<double> restarts;
  const double from = now_s();
  while (now_s() - from < 2.5) {
    // Stalling again at each 20 ms step makes every restart fail. Without a minimum distance the
    // watchdog would restart at each tick; over 2.5 s, restarts near 0, 1 and 2 s make three.
    slot_player(0).stall();  // stops again at once
    advance(milliseconds(20), milliseconds(20));
    const auto calls = slot_player(0).calls();
    if (!calls.empty()) {
      restarts.push_back(now_s() - from);
      slot_player(0).clear_calls();
    }
  }
  ASSERT_EQ(restarts.size(), 3u);
  EXPECT_LT(restarts[0], 0.1);
  // The distance may be off by up to 0.09 s because the watchdog can act only at a tick, so a
  // restart that falls due between two ticks comes with the later one.
  EXPECT_NEAR(restarts[1] - restarts[0], 1.0, 0.09);
  EXPECT_NEAR(restarts[2] - restarts[1], 1.0, 0.09);
}

bool called(const FakeVideoPlayer& player, const std::string& call) {
  // Fetched once, so that both iterators surely belong to the same list.
  const auto calls = player.calls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST_F(PlayerTest, APictureThatStandsNearTheEndWithoutAReadyCopyIsRecovered) {
  media.add_media("file://" + a, {8.0});
  setup();
  load(a);
  play_now();
  slot_player(1).hold_opening(true);  // the reserve copy never gets ready
  // 6.5 s is past 6.25 s, the clip's 8 s less 1.75 s, so the loop would have crossed over by now
  // if the copy were ready.
  ASSERT_TRUE(advance_until([&] { return status()["current_time"].get<double>() >= 6.5; },
                            milliseconds(7000), milliseconds(20)));
  // Decoding falls behind: the rate stays 1, the picture stands.
  slot_player(0).fall_behind();
  slot_player(0).clear_calls();
  const double stood_at = now_s();
  ASSERT_TRUE(advance_until([&] { return called(slot_player(0), "play"); }, milliseconds(1500),
                            milliseconds(20)));
  // The restart may not come sooner than kStuckAfter. A rate of 1 looks healthy, so the watchdog
  // can judge only by the position, and a short hitch must not trigger it.
  EXPECT_GE(now_s() - stood_at, kStuckAfter);  // long enough without a moving picture
  // It moves on to the end and loops in place.
  EXPECT_TRUE(advance_until([&] { return status()["current_time"].get<double>() < 1.0; },
                            milliseconds(4000), milliseconds(20)));
  EXPECT_EQ(active(), 0u);
}

TEST_F(PlayerTest, APictureThatKeepsFallingBackGoesOnToTheNextLoop) {
  media.add_media("file://" + a, {8.0});
  setup();
  load(a);
  play_now();
  slot_player(1).hold_opening(true);
  ASSERT_TRUE(advance_until([&] { return status()["current_time"].get<double>() >= 4.3; },
                            milliseconds(6000), milliseconds(20)));
  slot_player(0).clear_calls();
  // It moves, but keeps landing back on the same key frame.
  bool rewound = false;
  for (int i = 0; i < 20 && !rewound; ++i) {
    // Each round plays 200 ms and jumps back to 4.0 s, so the position keeps changing but never
    // passes about 4.2 s. A check for a standing picture alone would miss this, and the end at 8 s
    // is never reached, so the rewind must come from the lack of progress.
    slot_player(0).seek(4.0);
    advance(milliseconds(200), milliseconds(20));
    rewound = called(slot_player(0), "seek 0");
  }
  EXPECT_TRUE(rewound);
  EXPECT_LT(status()["current_time"].get<double>(), 1.0);
}

TEST_F(PlayerTest, AStalledVideoIsRestartedWhateverTheOtherSlotIsDoing) {
  const struct {
    const char* what;
    bool reserve_fails;
    bool pending;
  } cases[] = {
      {"a new item waits for play", false, true},
      {"the reserve copy keeps failing to load", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setup();
    load(a);
    // Set after load(a) has succeeded, so the active slot keeps its clip. With -1 the failures go
    // on until the 0 at the end of the round lifts them, which also keeps them out of later loads.
    if (c.reserve_fails) media.fail_replace("file://" + a, -1);
    (void)call([&](shell::Reply r) { commands().play("wallpaper", r); });
    advance(milliseconds(3000), milliseconds(20));
    if (c.pending) load(b);
    advance(milliseconds(400), milliseconds(20));
    slot_player(0).stall();  // stopped for want of data, mid-clip
    slot_player(0).clear_calls();
    // Both cases give the watchdog other business in slot 1. Care for the active slot must not
    // depend on that business succeeding, so the restart is due within 200 ms either way.
    EXPECT_TRUE(advance_until([&] { return called(slot_player(0), "play"); }, milliseconds(200),
                              milliseconds(20)));
    EXPECT_GT(slot_player(0).rate(), 0.0f);
    media.fail_replace("file://" + a, 0);
  }
}

TEST_F(PlayerTest, TheReserveCopyWaitsWhileTheActivePictureStands) {
  media.add_media("file://" + a, {8.0});
  setup();
  load(a);
  media.fail_replace("file://" + a, -1);
  (void)call([&](shell::Reply r) { commands().play("wallpaper", r); });  // its reserve copy fails
  advance(milliseconds(500), milliseconds(20));
  slot_player(0).fall_behind();
  advance(milliseconds(200), milliseconds(20));
  // The failure is lifted while the picture stands. From here on the load could succeed, so if it
  // does not come, the standing picture is what holds it back.
  media.fail_replace("file://" + a, 0);
  slot_player(0).clear_calls();
  slot_player(1).clear_calls();
  // Not while the picture stands...
  ASSERT_TRUE(advance_until([&] { return called(slot_player(0), "play"); }, milliseconds(1500),
                            milliseconds(20)));
  // Checked at the moment the restart is seen. A load before that would compete with an active
  // video that is already behind.
  EXPECT_FALSE(called(slot_player(1), "replace file://" + a));
  // ...but once the watchdog has it moving again.
  EXPECT_TRUE(advance_until([&] { return called(slot_player(1), "replace file://" + a); },
                            milliseconds(300), milliseconds(20)));
}

TEST_F(PlayerTest, ASeekFarBeyondAnyTimeStaysWithinWhatAPlayerTakes) {
  setup();
  load(a);
  play_now();
  slot_player(0).clear_calls();
  // The value is a valid double but far beyond any clip. The command limits it at the top to 9e9,
  // as it limits negative values to 0, and the fake records that as "9e+09".
  ok([&](shell::Reply r) { commands().seek("wallpaper", 1e308, r); });
  EXPECT_TRUE(called(slot_player(0), "seek 9e+09"))
      << ::testing::PrintToString(slot_player(0).calls());
}

TEST(CommandLanes, AJobThatThrowsDoesNotHoldUpTheOnesBehindIt) {
  CommandLanes lanes;
  CommandLanes::Done first_done;
  std::vector<std::string> ran;
  // A lane runs one job at a time, and a job ends when its Done is called, not when its function
  // returns. Keeping first_done holds the lane, so the next two jobs queue up.
  lanes.submit("wallpaper", [&](CommandLanes::Done done) {
    ran.push_back("first");
    first_done = done;  // still running
  });
  lanes.submit("wallpaper", [&](CommandLanes::Done) {
    ran.push_back("throws");
    throw std::runtime_error("boom");
  });
  lanes.submit("wallpaper", [&](CommandLanes::Done done) {
    ran.push_back("third");
    done();
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
  // Finishing the first job runs the waiting ones inside this call, so the exception of the second
  // comes out here. The third has run by then: a job that throws gives the lane free as if it had
  // called done.
  EXPECT_THROW(first_done(), std::runtime_error);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "throws", "third"}));
  EXPECT_EQ(lanes.waiting("wallpaper"), 0u);
  // The lane takes new work at once.
  lanes.submit("wallpaper", [&](CommandLanes::Done done) {
    ran.push_back("fourth");
    done();
  });
  EXPECT_EQ(ran.back(), "fourth");
}

TEST_F(PlayerTest, TeardownEndsTheWatchdogAndReleasesEverything) {
  setup();
  load(a);
  play_now();
  EXPECT_EQ(content().layer_count(), 3u);
  ok([&](shell::Reply r) { commands().teardown("wallpaper", r); });
  EXPECT_TRUE(state.players.empty());
  // The registry has let go, but the watchdog thread still shares the player and so its two media
  // players. They end when the thread wakes, sees the teardown and drops its pointer.
  EXPECT_EQ(media.players_alive(), 2);  // until the watchdog's next tick
  advance(milliseconds(80));
  EXPECT_EQ(live_watchdogs(), 0u);
  EXPECT_EQ(content().layer_count(), 0u);
  EXPECT_EQ(media.players_alive(), 0);
}

TEST_F(PlayerTest, ASecondSetupReplacesThePlayerWithoutPausingTheOldOne) {
  setup();
  load(a);
  play_now();
  std::vector<std::string> before = slot_player(0).calls();
  // A plain pointer into the first player. After the second setup just the old watchdog keeps that
  // player alive, so it may be read only until the clock moves on below.
  auto* old_player = &slot_player(0);
  setup();
  // Three layers of the old player and three of the new one. The old picture stays up until its
  // watchdog's next tick takes it away.
  EXPECT_EQ(content().layer_count(), 6u);
  EXPECT_EQ(old_player->calls(), before);
  EXPECT_EQ(old_player->rate(), 1.0f);
  advance(milliseconds(80));
  EXPECT_EQ(content().layer_count(), 3u);
  EXPECT_EQ(media.players_alive(), 2);
  EXPECT_EQ(live_watchdogs(), 0u);  // the new player has nothing to watch yet
}

}  // namespace
}  // namespace nolu::native_player
