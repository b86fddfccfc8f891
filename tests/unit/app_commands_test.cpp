/*
 * Tests how named commands are looked up, given their JSON arguments, run and answered, and how
 * the worker pool behind the task commands shuts down. Main-thread commands go through call_now,
 * which expects the answer before dispatch returns. Task commands answer from other threads, so
 * their replies are gathered in Answers and the test waits for them. Handlers are mostly the echo
 * function or small lambdas that block on a condition, which lets a test decide when a task may
 * finish.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/startup.h"
#include "app_fixture.h"
#include "commands/commands.h"
#include "commands/worker_pool.h"

namespace nolu {
namespace {

using namespace std::chrono_literals;
using commands::Args;
using commands::CommandRegistry;
using commands::Runs;
using commands::WorkerPool;

constexpr auto kBound = 10s;  // upper bound for waits on other threads

// Collects the answers of many requests, from any thread.
class Answers {
 public:
  // The closure keeps a plain pointer to this object, so an Answers must outlive the replies it
  // handed out.
  shell::Reply reply_for(int request) {
    return [this, request](Result<Json> result) {
      std::lock_guard lock(mutex_);
      // last_ keeps just the newest answer, so this counter is what reveals a request answered
      // twice.
      ++count_[request];
      last_[request] = result.ok() ? Json{{"ok", result.value()}} : Json{{"error", result.error()}};
      threads_[request] = std::this_thread::get_id();
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t requests) {
    std::unique_lock lock(mutex_);
    // Counts distinct requests, not answers: two answers to request 1 still make a size of 1.
    // Gives false when kBound runs out.
    return changed_.wait_for(lock, kBound, [&] { return count_.size() >= requests; });
  }
  int count(int request) const {
    std::lock_guard lock(mutex_);
    auto it = count_.find(request);
    return it == count_.end() ? 0 : it->second;
  }
  Json last(int request) const {
    std::lock_guard lock(mutex_);
    // at() throws for a request without an answer, so wait for it before calling this or thread().
    return last_.at(request);
  }
  std::thread::id thread(int request) const {
    std::lock_guard lock(mutex_);
    return threads_.at(request);
  }
  std::size_t total() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Adds up repeated answers as well, unlike the size used in wait_for.
    for (auto& [_, c] : count_) n += c;
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, int> count_;
  std::map<int, Json> last_;
  std::map<int, std::thread::id> threads_;
};

// These two build the same shapes that Answers records, so expected and received answers compare
// directly.
Json ok(Json value) { return Json{{"ok", std::move(value)}}; }
Json err(const std::string& text) { return Json{{"error", text}}; }

class DispatchTest : public ::testing::Test {
 protected:
  // Answers with the arguments as the handler reads them.
  static Result<Json> echo(shell::Shell&, const Args& args) {
    // One handler serves several commands, so the name decides which arguments are read back. A
    // command without a branch of its own gets its window label echoed.
    const std::string& name = args.command();
    if (name == "native_player_seek")
      return Json{{"time", args.num("time")}, {"windowLabel", args.window_label()}};
    if (name == "set_join_all_spaces") {
      // An absent optional label becomes JSON null, so the cases can tell it from a given one.
      Json restore =
          args.opt_str("restoreFocusToLabel") ? Json(*args.opt_str("restoreFocusToLabel")) : Json();
      return Json{{"join", args.boolean("join")}, {"restoreFocusToLabel", restore}};
    }
    if (name == "download_video") return Json(args.str("videoId") + " " + args.str("url"));
    return Json{{"windowLabel", args.window_label()}};
  }

  // Dispatches on the main thread and returns the answer given before
  // dispatch returned (null when none).
  Json call_now(const std::string& name, Json args) {
    Json answer;
    int answers = 0;
    // The reply writes to locals by reference, which holds only if it is called before dispatch
    // returns. Task commands that really start therefore need Answers instead.
    const bool taken = registry_.dispatch(
        world_.shell, shell::Invocation{"main", name, std::move(args)}, [&](Result<Json> r) {
          ++answers;
          answer = r.ok() ? ok(r.value()) : err(r.error());
        });
    EXPECT_TRUE(taken) << name;
    // Catches both a missing answer and a second one, which the returned value alone would not
    // show.
    EXPECT_EQ(answers, 1) << name << " must be answered once, inside the dispatch";
    return answer;
  }

  // Runs while world_ and registry_ still exist. Some tests have already called shutdown()
  // themselves, so it must bear a second call.
  void TearDown() override { registry_.shutdown(); }

  // Declared before registry_ and so destroyed after it.
  test::AppWorld world_;
  CommandRegistry registry_;
};

// Which commands exist is the contract's check; this one holds their places.
TEST(CommandTable, HasTheDeclaredCommandsWithTheirPlaces) {
  const auto& table = commands::command_table();
  ASSERT_FALSE(table.empty());
  std::set<std::string_view> names;
  std::set<std::string_view> tasks;
  for (const auto& spec : table) {
    // insert reports false in second when the name is already there, which is how a duplicate row
    // shows up.
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name << " twice";
    if (spec.runs == Runs::Task) tasks.insert(spec.name);
    // Just two keys may be left out, whatever the command. A new optional argument has to be added
    // to this condition.
    for (const auto& arg : spec.args)
      if (arg.key == "windowLabel" || arg.key == "restoreFocusToLabel")
        EXPECT_TRUE(arg.optional) << spec.name;
      else
        EXPECT_FALSE(arg.optional) << spec.name << " " << arg.key;
  }
  // The whole set is compared, so moving a command on or off the worker threads fails here until
  // the list is changed too.
  EXPECT_EQ(tasks,
            (std::set<std::string_view>{"download_video", "cache_audio_file", "delete_video_cache",
                                        "get_video_cache_path", "get_video_file_size",
                                        "frame_active_space_windows"}));
}

TEST_F(DispatchTest, MainCommandsReadTheirArguments) {
  // echo reads neither "ignore" nor "path", so the errors expected for those keys below must arise
  // outside the handler.
  for (const char* name : {"native_player_play", "native_player_seek", "set_join_all_spaces",
                           "set_overlay_ignore_cursor_events", "native_player_load"})
    registry_.provide(name, echo);

  struct Case {
    const char* what;
    const char* command;
    Json args;
    Json answer;
  };
  // Absent and null are the same for an optional argument: both give the label "wallpaper". For a
  // required one they differ: no time is a missing key, while a null time is an invalid type. When
  // several arguments are bad, the first is reported: path 3 with windowLabel 4 gives the error
  // for path.
  const Case cases[] = {
      {"windowLabel absent", "native_player_play", Json::object(),
       ok({{"windowLabel", "wallpaper"}})},
      {"windowLabel null",
       "native_player_play",
       {{"windowLabel", nullptr}},
       ok({{"windowLabel", "wallpaper"}})},
      {"windowLabel given",
       "native_player_play",
       {{"windowLabel", "overlay"}},
       ok({{"windowLabel", "overlay"}})},
      {"unknown keys are ignored",
       "native_player_play",
       {{"window_label", 5}, {"x", true}},
       ok({{"windowLabel", "wallpaper"}})},
      {"an integer is a number",
       "native_player_seek",
       {{"time", 5}},
       ok({{"time", 5.0}, {"windowLabel", "wallpaper"}})},
      {"a fraction is a number",
       "native_player_seek",
       {{"time", 2.5}, {"windowLabel", "overlay"}},
       ok({{"time", 2.5}, {"windowLabel", "overlay"}})},
      {"optional restore label absent",
       "set_join_all_spaces",
       {{"join", true}},
       ok({{"join", true}, {"restoreFocusToLabel", nullptr}})},
      {"optional restore label given",
       "set_join_all_spaces",
       {{"join", false}, {"restoreFocusToLabel", "main"}},
       ok({{"join", false}, {"restoreFocusToLabel", "main"}})},
      {"required key missing", "set_join_all_spaces", Json::object(),
       err("command set_join_all_spaces missing required key join")},
      {"keys are camelCase",
       "native_player_seek",
       {{"Time", 1}},
       err("command native_player_seek missing required key time")},
      {"string for a boolean",
       "set_overlay_ignore_cursor_events",
       {{"ignore", "true"}},
       err("invalid args `ignore` for command `set_overlay_ignore_cursor_events`: invalid type: "
           "string, expected a boolean")},
      {"number for a boolean",
       "set_overlay_ignore_cursor_events",
       {{"ignore", 1}},
       err("invalid args `ignore` for command `set_overlay_ignore_cursor_events`: invalid type: "
           "number, expected a boolean")},
      {"null for a required value",
       "native_player_seek",
       {{"time", nullptr}},
       err("invalid args `time` for command `native_player_seek`: invalid type: null, expected a "
           "number")},
      {"string for a number",
       "native_player_seek",
       {{"time", "5"}},
       err("invalid args `time` for command `native_player_seek`: invalid type: string, expected "
           "a number")},
      {"wrong optional type",
       "native_player_play",
       {{"windowLabel", 3}},
       err("invalid args `windowLabel` for command `native_player_play`: invalid type: number, "
           "expected a string")},
      {"first failing argument wins (missing before invalid)",
       "native_player_load",
       {{"windowLabel", 4}},
       err("command native_player_load missing required key path")},
      {"first failing argument wins (both invalid)",
       "native_player_load",
       {{"path", 3}, {"windowLabel", 4}},
       err("invalid args `path` for command `native_player_load`: invalid type: number, expected "
           "a string")},
      {"a later optional argument is still checked",
       "set_join_all_spaces",
       {{"join", true}, {"restoreFocusToLabel", 5}},
       err("invalid args `restoreFocusToLabel` for command `set_join_all_spaces`: invalid type: "
           "number, expected a string")},
  };
  // The what text labels a failure, since many cases share a command.
  for (const Case& c : cases) EXPECT_EQ(call_now(c.command, c.args), c.answer) << c.what;
}

TEST_F(DispatchTest, NamesOutsideTheTableAreNotTaken) {
  registry_.provide("native_player_play", echo);
  // The fixture owns registry_, so the shared pointer gets a deleter that does nothing; the
  // default one would delete a member of the test object.
  world_.shell.manage(std::shared_ptr<CommandRegistry>(&registry_, [](CommandRegistry*) {}));
  // Wrong case, a trailing space, an unknown name and an empty one: the lookup must match exactly.
  for (const std::string name : {"Native_Player_Play", "native_player_play ", "nope", ""}) {
    int answers = 0;
    EXPECT_FALSE(registry_.dispatch(world_.shell, shell::Invocation{"main", name, {}},
                                    [&](Result<Json>) { ++answers; }))
        << name;
    // A false return must leave the reply uncalled, because the caller then gives the answer
    // itself and the request would otherwise get two.
    EXPECT_EQ(answers, 0) << name;

    // The program's entry point turns that into the shell's answer.
    Json answer;
    app::invoke_handler(world_.shell, shell::Invocation{"main", name, {}},
                        [&](Result<Json> r) { answer = r.ok() ? ok(r.value()) : err(r.error()); });
    EXPECT_EQ(answer, err("Command " + name + " not found"));
  }
}

TEST_F(DispatchTest, CommandsNobodyProvidesSaySo) {
  // call_now also expects dispatch to return true, so a command in the table without a handler is
  // taken and answered, unlike an unknown name.
  EXPECT_EQ(call_now("get_location", {}), err("get_location is not available in this build"));
  // Arguments are still read first.
  EXPECT_EQ(call_now("set_wallpaper_alpha", {}),
            err("command set_wallpaper_alpha missing required key alpha"));
  // With alpha present the arguments pass, and only then does the lack of a handler show.
  EXPECT_EQ(call_now("set_wallpaper_alpha", {{"alpha", 0.5}}),
            err("set_wallpaper_alpha is not available in this build"));
}

TEST_F(DispatchTest, HandlerErrorsAndExceptionsAreTheAnswer) {
  registry_.provide("raise_wallpaper_level", [](shell::Shell&, const Args&) -> Result<Json> {
    return make_error("wallpaper window not found");
  });
  // The exception must not escape dispatch; its what() text becomes the answer, in the same form
  // as a returned error.
  registry_.provide("make_wallpaper_transparent", [](shell::Shell&, const Args&) -> Result<Json> {
    throw std::runtime_error("view went away");
  });
  EXPECT_EQ(call_now("raise_wallpaper_level", {}), err("wallpaper window not found"));
  EXPECT_EQ(call_now("make_wallpaper_transparent", {}), err("view went away"));
}

TEST_F(DispatchTest, ProvideRefusesUnknownNamesAndTwins) {
  // A name must be in the command table before it can have a handler.
  EXPECT_THROW(registry_.provide("not_a_command", echo), std::invalid_argument);
  registry_.provide("native_player_play", echo);
  // A second handler is refused rather than replacing the first.
  EXPECT_THROW(registry_.provide("native_player_play", echo), std::invalid_argument);
}

TEST_F(DispatchTest, MainCommandsRunOnTheMainThreadEvenWhenDispatchedElsewhere) {
  std::atomic<int> on_main{0};
  registry_.provide("native_player_pause", [&](shell::Shell& shell, const Args&) -> Result<Json> {
    // Counted instead of asserted in place, so the check at the end also fails if the handler did
    // not run at all.
    if (shell.platform().loop().is_main_thread()) ++on_main;
    return Json();
  });
  Answers answers;
  std::thread other([&] {
    registry_.dispatch(world_.shell, shell::Invocation{"main", "native_player_pause", {}},
                       answers.reply_for(1));
  });
  // The other thread waits for the main loop to run the handler.
  ASSERT_TRUE(world_.platform.loop().wait_for_post(kBound));
  // Must come before the join: the other thread is waiting for this handler, so joining first
  // would leave both threads waiting.
  world_.platform.loop().run_pending();
  other.join();
  EXPECT_EQ(answers.count(1), 1);
  EXPECT_EQ(on_main.load(), 1);
}

TEST_F(DispatchTest, TaskCommandsAnswerAfterTheDispatchReturned) {
  std::mutex gate_mutex;
  std::condition_variable gate_cv;
  bool open = false;
  registry_.provide("download_video", [&](shell::Shell& shell, const Args& args) -> Result<Json> {
    // The handler cannot finish before the test opens the gate. A dispatch that ran it inline
    // would hang here, so reaching the next check already shows that it did not.
    std::unique_lock lock(gate_mutex);
    gate_cv.wait(lock, [&] { return open; });
    return echo(shell, args);
  });

  Answers answers;
  const auto main_thread = std::this_thread::get_id();
  EXPECT_TRUE(registry_.dispatch(
      world_.shell,
      shell::Invocation{"main", "download_video", {{"videoId", "abc"}, {"url", "https://x/v.mp4"}}},
      answers.reply_for(1)));
  EXPECT_EQ(answers.total(), 0u) << "answered while the download was still running";
  {
    // Changing the flag under the handler's mutex keeps the handler from testing it, missing the
    // notification and sleeping on.
    std::lock_guard lock(gate_mutex);
    open = true;
  }
  gate_cv.notify_all();
  ASSERT_TRUE(answers.wait_for(1));
  EXPECT_EQ(answers.last(1), ok("abc https://x/v.mp4"));
  // The reply is called on the thread that ran the task, not brought back to the main thread.
  EXPECT_NE(answers.thread(1), main_thread);
}

TEST_F(DispatchTest, TaskArgumentErrorsArriveFromTheWorker) {
  Answers answers;
  registry_.dispatch(world_.shell,
                     shell::Invocation{"main", "download_video", {{"videoId", "abc"}}},
                     answers.reply_for(1));
  // This request has its arguments but no handler, while the first lacks url, so both kinds of
  // early failure are covered.
  registry_.dispatch(
      world_.shell,
      shell::Invocation{
          "main", "frame_active_space_windows", {{"paddingHPct", 2}, {"paddingVPct", 3}}},
      answers.reply_for(2));
  // The two answers may come in either order, which is why they are looked up by request number.
  ASSERT_TRUE(answers.wait_for(2));
  EXPECT_EQ(answers.last(1), err("command download_video missing required key url"));
  EXPECT_EQ(answers.last(2), err("frame_active_space_windows is not available in this build"));
  EXPECT_NE(answers.thread(1), std::this_thread::get_id());
  EXPECT_NE(answers.thread(2), std::this_thread::get_id());
}

TEST_F(DispatchTest, SlowTasksDoNotHoldUpOthersAndEachIsAnsweredOnce) {
  // Every handler waits until all of them are running at once: this only
  // finishes when no task queues behind a busy one.
  constexpr int kRequests = 24;
  std::mutex mutex;
  std::condition_variable all_in;
  int running = 0;
  registry_.provide("get_video_cache_path", [&](shell::Shell&, const Args& args) -> Result<Json> {
    std::unique_lock lock(mutex);
    // running is never lowered, so once the last handler makes it 24 the condition stays true for
    // those that wake late.
    ++running;
    all_in.notify_all();
    // The time limit turns a pool that runs too few tasks at once into an error answer instead of
    // a hang. With room for 8, say, the count would stop at 8 until the first waits ran out.
    if (!all_in.wait_for(lock, kBound, [&] { return running == kRequests; }))
      return make_error("tasks ran one after another");
    return Json(args.str("videoId"));
  });
  Answers answers;
  // The index is both the request number and the videoId, so an answer delivered to the wrong
  // request is noticed below.
  for (int i = 0; i < kRequests; ++i)
    registry_.dispatch(
        world_.shell,
        shell::Invocation{"main", "get_video_cache_path", {{"videoId", std::to_string(i)}}},
        answers.reply_for(i));
  ASSERT_TRUE(answers.wait_for(kRequests));
  registry_.shutdown();  // every task has ended; nothing else may answer
  EXPECT_EQ(answers.total(), static_cast<std::size_t>(kRequests));
  for (int i = 0; i < kRequests; ++i) {
    // Checked for each request as well, since one answered twice and another not at all would
    // still add up to 24.
    EXPECT_EQ(answers.count(i), 1) << i;
    EXPECT_EQ(answers.last(i), ok(std::to_string(i))) << i;
  }
}

TEST_F(DispatchTest, AfterShutdownTasksAreRefusedWithAnAnswer) {
  registry_.shutdown();
  Answers answers;
  // The command is still taken after shutdown, so the caller does not report it as not found.
  EXPECT_TRUE(registry_.dispatch(
      world_.shell, shell::Invocation{"main", "delete_video_cache", {{"videoId", "a"}}},
      answers.reply_for(1)));
  // No wait comes first: the refusal has to arrive inside the dispatch, as no worker is left to
  // send it.
  ASSERT_EQ(answers.count(1), 1);
  EXPECT_EQ(answers.last(1),
            err("delete_video_cache cannot run: the application is shutting down"));
}

TEST(WorkerPool, ShutdownRunsWhatIsQueued) {
  // With a single thread, the first task blocks everything submitted after it, so the five below
  // are still queued.
  WorkerPool pool(1);
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  // Atomic because the test thread reads it and the tasks raise it without sharing a lock.
  std::atomic<int> ran{0};
  pool.submit([&] {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return release; });
    ++ran;
  });
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(pool.submit([&] { ++ran; }));
  EXPECT_EQ(pool.thread_count(), 1u) << "the cap holds";
  // The release needs its own thread, since shutdown() below does not return until the blocked
  // first task has ended. It may come before or during the shutdown; the result must be the same.
  std::thread releaser([&] {
    std::lock_guard lock(mutex);
    release = true;
    cv.notify_all();
  });
  pool.shutdown();
  releaser.join();
  // The blocked task and the five behind it: 1 + 5 = 6, so shutdown dropped none.
  EXPECT_EQ(ran.load(), 6);
  // After shutdown, submit reports the refusal by returning false.
  EXPECT_FALSE(pool.submit([] {}));
}

}  // namespace
}  // namespace nolu
