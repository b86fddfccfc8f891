/*
 * Drives the fake platform the way an application would and checks what it records and the order
 * in which queued work comes out. The loop tests queue posts and timeouts on a FakeMainLoop, then
 * pump it with run_pending, advance or run; nothing queued runs before one of those is called.
 * Time is virtual, so a callback reads the moment it was due from now(), and long waits cost
 * nothing. The window test scripts failures first, then makes calls, then reads back the recorded
 * calls, with NullHost standing in for the application behind the window.
 */
#include "platform/fake/fake_platform.h"

#include <gtest/gtest.h>

#include <thread>

namespace nolu::platform::fake {
namespace {

using std::chrono::milliseconds;

// The third callback is queued while the first one runs. It goes behind "b", already waiting, and
// the same run_pending still runs it, so the count is 3 and not 2.
TEST(FakeMainLoop, PostsRunInOrderIncludingThoseTheyQueue) {
  FakeMainLoop loop;
  std::vector<std::string> log;
  loop.post([&] {
    log.push_back("a");
    loop.post([&] { log.push_back("c"); });
  });
  loop.post([&] { log.push_back("b"); });
  // Posting only queues, even on the loop's own thread.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(loop.run_pending(), 3u);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(FakeMainLoop, TimeoutsFireInVirtualTimeOrder) {
  FakeMainLoop loop;
  std::vector<std::string> log;
  // The text is copied into the callback, while the log and loop are held by reference. The time
  // is read when the callback fires, so the entry shows when it ran and not when it was added.
  auto note = [&](std::string what) {
    return [&log, what, &loop] { log.push_back(what + "@" + std::to_string(loop.now().count())); };
  };
  loop.add_timeout(milliseconds(30), note("t30"));
  loop.add_timeout(milliseconds(10), note("t10"));
  loop.add_timeout(milliseconds(10), note("t10b"));  // same due time: added order
  const auto cancelled = loop.add_timeout(milliseconds(20), note("never"));
  loop.cancel_timeout(cancelled);
  // Work queued from inside a timeout takes its due time from the virtual clock at that moment:
  // the zero timeout is due at 15, and the 100 ms one at 115, not at 100 or 130.
  loop.add_timeout(milliseconds(15), [&] {
    log.push_back("t15@" + std::to_string(loop.now().count()));
    loop.post(note("post-from-t15"));
    loop.add_timeout(milliseconds(0), note("zero-from-t15"));
    loop.add_timeout(milliseconds(100), note("t115"));
  });

  struct Step {
    int advance;
    std::vector<std::string> fired;
  };
  // The clock stands at 9, 10, 30, 114 and 115 after the steps. The third step jumps from 10 to
  // 30, yet t15 still sees 15, and what it queued for that moment runs before t30.
  const Step steps[] = {
      {9, {}},
      {1, {"t10@10", "t10b@10"}},
      {20, {"t15@15", "post-from-t15@15", "zero-from-t15@15", "t30@30"}},
      {84, {}},
      {1, {"t115@115"}},
  };
  for (const Step& step : steps) {
    log.clear();
    loop.advance(milliseconds(step.advance));
    EXPECT_EQ(log, step.fired) << "after advancing " << step.advance;
  }
  EXPECT_EQ(loop.now(), milliseconds(115));
  // Zero also shows that the cancelled timeout no longer counts as pending.
  EXPECT_EQ(loop.pending_timeouts(), 0u);
}

TEST(FakeMainLoop, RunCallsReadyThenPumpsThroughTimeUntilQuit) {
  FakeMainLoop loop;
  std::vector<std::string> log;
  // "ready" is logged before the post it queues. With nothing else left to do, run then moves the
  // clock straight to 5000, and the value given to quit becomes its return value.
  const int code = loop.run([&] {
    log.push_back("ready");
    loop.add_timeout(milliseconds(5000), [&] {
      log.push_back("timeout");
      loop.quit(3);
    });
    loop.post([&] { log.push_back("post"); });
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"ready", "post", "timeout"}));
  EXPECT_EQ(loop.now(), milliseconds(5000));
}

TEST(FakeMainLoop, IdleLoopWaitsForWorkFromOtherThreads) {
  FakeMainLoop loop;
  std::thread worker;
  bool ran_on_main = false;
  const int code = loop.run([&] {
    // The ready callback leaves nothing on the loop, so run has to stay blocked until the worker's
    // post arrives.
    worker = std::thread([&] {
      EXPECT_FALSE(loop.is_main_thread());
      loop.post([&] {
        ran_on_main = loop.is_main_thread();
        loop.quit(9);
      });
    });
  });
  // Joining comes before the locals go out of scope, because destroying a std::thread that is
  // still joinable ends the process.
  worker.join();
  EXPECT_EQ(code, 9);
  EXPECT_TRUE(ran_on_main);
}

TEST(FakeMainLoop, PostsFromManyThreadsKeepEachThreadsOrder) {
  FakeMainLoop loop;
  constexpr int kThreads = 4;
  constexpr int kPosts = 500;
  // Sized before any thread starts, and written only by the callbacks that run_pending runs on
  // this thread, so it needs no lock.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) loop.post([&seen, t, i] { seen[t].push_back(i); });
    });
  for (auto& thread : threads) thread.join();
  // The threads are already joined, so all 2000 posts are queued and 1 ms is enough.
  EXPECT_TRUE(loop.wait_for_post(milliseconds(1)));
  EXPECT_EQ(loop.run_pending(), static_cast<std::size_t>(kThreads * kPosts));
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

class NullHost final : public WebHost {
 public:
  SchemeResponse handle_app_request(const SchemeRequest&) override { return {}; }
  SchemeResponse handle_asset_request(const SchemeRequest&) override { return {}; }
  void handle_ipc(const IpcOrigin& origin, const std::string& message,
                  std::function<void(std::string)> reply) override {
    // Echoes where the message came from as well as its text, so a test can check the origin the
    // window filled in. The reply is made before this returns.
    reply(origin.window_label + " " + origin.page_uri + " " + message);
  }
  std::string bridge_script(const std::string&) override { return {}; }
  std::string bridge_relay_script() override { return {}; }
  bool allow_navigation(const std::string&, const std::string&) override { return true; }
};

TEST(FakePlatform, WindowsRecordCallsAndScriptedFailures) {
  FakePlatform platform("/tmp/nolu-fake");
  NullHost host;
  platform::WindowDefinition def;
  def.label = "main";
  def.page = "index.html";
  def.visible = false;
  // Scripted by label and before the window is created: "overlay" is refused, while "main" from
  // the same definition succeeds.
  platform.fail_window("overlay", "no display");
  platform::WindowDefinition overlay = def;
  overlay.label = "overlay";
  auto refused = platform.create_window(overlay, host);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no display");

  auto made = platform.create_window(def, host);
  ASSERT_TRUE(made.ok());
  FakeWindow* window = platform.window("main");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->is_visible());

  EXPECT_TRUE(window->show().ok());
  EXPECT_TRUE(window->set_size({800, 600}).ok());
  EXPECT_TRUE(window->set_position({10.5, -20}).ok());
  EXPECT_TRUE(window->set_alpha(0.25).ok());
  EXPECT_TRUE(window->eval_script("x()").ok());
  // A scripted failure still shows up in calls(), but the window's state does not change, so it
  // stays unfocused.
  window->fail("focus", "focus refused");
  EXPECT_EQ(window->focus().error(), "focus refused");
  EXPECT_FALSE(window->is_focused());
  EXPECT_EQ(window->calls(),
            (std::vector<std::string>{"show", "set_size 800x600", "set_position 10.5,-20",
                                      "set_alpha 0.25", "eval_script x()", "focus"}));
  EXPECT_EQ(window->scripts(), std::vector<std::string>{"x()"});

  std::string reply;
  window->post_message("{}", [&](std::string r) { reply = std::move(r); });
  EXPECT_EQ(reply, "main nolu://localhost/index.html {}");

  EXPECT_TRUE(window->request_close());  // no handler: it closes
  EXPECT_TRUE(window->closed());

  // The result owns the window, so after this reset the raw pointer above must not be used. The
  // list of created windows still keeps "main", and the refused overlay never entered it.
  made.value().reset();
  EXPECT_EQ(platform.window("main"), nullptr);
  EXPECT_EQ(platform.created_windows(), std::vector<std::string>{"main"});
  EXPECT_EQ(platform.paths().app_data, "/tmp/nolu-fake/data/com.nolu.app");
}

}  // namespace
}  // namespace nolu::platform::fake
