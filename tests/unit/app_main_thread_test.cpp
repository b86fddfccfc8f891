/*
 * Checks how work handed to run_on_main_thread and run_on_main_sync gets its result back to the
 * caller. A fake loop lets the test thread act as the main thread and drain posts by hand, while a
 * second loop discards them. Together they cover the inline path, the hop from another thread, and
 * the error a caller receives when its closure is destroyed unrun.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/main_thread.h"
#include "platform/fake/fake_platform.h"

namespace nolu {
namespace {

using namespace std::chrono_literals;
using platform::fake::FakeMainLoop;

// A loop that loses every posted closure without running it.
class DroppingLoop final : public platform::MainLoop {
 public:
  // Answering false forces the posting path, although the test has just one thread.
  bool is_main_thread() const override { return false; }
  // Clearing fn destroys the closure along with its captures. That must release the waiting
  // caller, since no result will arrive.
  void post(std::function<void()> fn) override { fn = nullptr; }
  std::uint64_t add_timeout(std::chrono::milliseconds, std::function<void()>) override { return 0; }
  void cancel_timeout(std::uint64_t) override {}
  int run(std::function<void()>) override { return 0; }
  void quit(int) override {}
};

TEST(MainThreadRunner, OnTheMainThreadRunsInlineWithoutTheQueue) {
  FakeMainLoop loop;
  bool ran = false;
  Result<int> r = run_on_main_thread(loop, [&] {
    ran = true;
    return 7;
  });
  EXPECT_TRUE(ran);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 7);
  EXPECT_EQ(loop.pending_posts(), 0u);
}

TEST(MainThreadRunner, FromAnotherThreadHopsAndWaitsForTheResult) {
  FakeMainLoop loop;
  std::thread::id ran_on;
  Result<std::string> got = make_error("not run");
  std::thread caller([&] {
    got = run_on_main_thread(loop, [&] {
      ran_on = std::this_thread::get_id();
      return std::string("from main");
    });
  });
  // The caller blocks until this thread drains the loop, so joining before run_pending would
  // deadlock. Reading got is free of a race after the join.
  ASSERT_TRUE(loop.wait_for_post(10s));
  EXPECT_EQ(loop.run_pending(), 1u);
  caller.join();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "from main");
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(MainThreadRunner, WorkThatNeverRunsGivesTheClosedChannelError) {
  DroppingLoop loop;
  Result<int> r = run_on_main_thread(loop, [] { return 1; });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "main thread dispatch failed: receiving on a closed channel");
}

TEST(MainThreadRunner, TheWorksOwnErrorsPassThroughUnchanged) {
  FakeMainLoop loop;
  struct Case {
    const char* what;
    Result<int> work;
    std::string want;  // "" for success
  };
  const Case cases[] = {
      {"value", Result<int>(3), ""},
      {"error", Result<int>(make_error("overlay window not found")), "overlay window not found"},
  };
  for (const Case& c : cases) {
    // Here the work returns a Result itself, and it must come back flattened, not nested.
    Result<int> r = run_on_main_sync(loop, [&] { return c.work; });
    EXPECT_EQ(r.ok() ? "" : r.error(), c.want) << c.what;
  }
  DroppingLoop dropping;
  Result<int> lost = run_on_main_sync(dropping, [] { return Result<int>(1); });
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(lost.error(), "main thread dispatch failed: receiving on a closed channel");
}

}  // namespace
}  // namespace nolu
