#pragma once
// In-memory platform for tests: a main loop on a virtual clock that the test
// pumps, windows that record every call, and a platform whose failures are
// scripted. Nothing here touches the real system.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace nolu::platform::fake {

class FakeMainLoop final : public MainLoop {
 public:
  FakeMainLoop();

  bool is_main_thread() const override;
  void post(std::function<void()> fn) override;
  std::uint64_t add_timeout(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void cancel_timeout(std::uint64_t id) override;
  // Calls on_ready, then pumps posts and timeouts (jumping the virtual clock
  // to the next timeout when idle) until quit(). When nothing is left to do,
  // the idle handler runs; if it leaves nothing to do either, the loop waits
  // for a post or quit from another thread.
  int run(std::function<void()> on_ready) override;
  void quit(int code) override;

  // Runs queued posts, including those they queue, until none is left.
  std::size_t run_pending();
  // Moves the virtual clock forward, firing due timeouts in time order with
  // the posts queued before each of them run first.
  void advance(std::chrono::milliseconds by);
  std::chrono::milliseconds now() const;

  std::size_t pending_posts() const;
  std::size_t pending_timeouts() const;
  std::optional<int> quit_code() const;

  // Waits in real time, at most bound, until a post is queued (for work
  // handed over from other threads). True when one is queued.
  bool wait_for_post(std::chrono::milliseconds bound);

  void set_idle_handler(std::function<void()> handler);

 private:
  struct Timeout {
    std::chrono::milliseconds due;
    std::uint64_t id;
    std::function<void()> fn;
  };
  std::optional<Timeout> take_next_timeout(std::optional<std::chrono::milliseconds> until);

  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posts_;
  std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, std::function<void()>> timeouts_;
  std::map<std::uint64_t, std::chrono::milliseconds> timeout_due_;
  std::uint64_t next_timeout_id_ = 1;
  std::chrono::milliseconds now_{0};
  std::optional<int> quit_code_;
  std::function<void()> idle_handler_;
};

class FakePlatform;

class FakeWindow final : public Window {
 public:
  FakeWindow(FakePlatform& platform, const WindowDefinition& def, WebHost& host);
  ~FakeWindow() override;

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status focus() override;
  bool is_visible() const override { return visible_; }
  bool is_focused() const override { return focused_; }
  Status set_position(Point logical) override;
  Status set_size(Size logical) override;
  Point outer_position() const override { return position_; }
  Size outer_size() const override { return size_; }
  Point inner_position() const override { return position_; }
  Size inner_size() const override { return size_; }
  double scale_factor() const override { return scale_factor_; }
  std::string title() const override { return title_; }
  Status set_title(const std::string& title) override;
  Status set_alpha(double alpha) override;
  double alpha() const override { return alpha_; }
  Status set_always_on_top(bool on) override;
  bool is_always_on_top() const override { return always_on_top_; }
  void set_close_request_handler(std::function<bool()> handler) override;
  Status eval_script(const std::string& script) override;
  Status reload() override;
  Status unminimize() override;
  bool is_minimized() const override { return minimized_; }
  Status set_level(std::int64_t level) override;
  std::int64_t level() const override { return level_; }
  Status set_collection_behavior(std::uint64_t behavior) override;
  std::uint64_t collection_behavior() const override { return behavior_; }
  Status set_fullscreen(bool on) override;
  Status start_dragging() override;
  bool is_fullscreen() const override { return fullscreen_; }
  Status set_ignore_cursor_events(bool ignore) override;
  bool ignores_cursor_events() const override { return ignore_cursor_; }
  Status set_backdrop(const Backdrop& backdrop) override;
  Backdrop backdrop() const override { return backdrop_; }

  // Every call above (not the queries), in order: "show", "set_size 800x600",
  // "set_position 10,20", "eval_script <text>", ...
  const std::vector<std::string>& calls() const { return calls_; }
  void clear_calls() { calls_.clear(); }
  // The scripts given to eval_script, in order.
  std::vector<std::string> scripts() const;

  // The next calls of op ("show", "set_size", ...) fail with message, changing nothing.
  void fail(const std::string& op, const std::string& message);

  // The user asks to close the window. True when it was closed (no handler,
  // or the handler did not keep it).
  bool request_close();
  bool closed() const { return closed_; }

  // The page sends a bridge message, as the web view would.
  void post_message(const std::string& message, std::function<void(std::string)> reply);
  void set_page_uri(std::string uri) { page_uri_ = std::move(uri); }
  const std::string& page_uri() const { return page_uri_; }
  void set_scale_factor(double factor) { scale_factor_ = factor; }
  void set_focused(bool focused) { focused_ = focused; }
  // The user minimises the window (not recorded as a call).
  void set_minimized(bool minimized) { minimized_ = minimized; }
  // The system keeps only some behaviour bits: a set word is read back ANDed with mask.
  void set_behavior_mask(std::uint64_t mask) { behavior_mask_ = mask; }
  WebHost& host() { return host_; }
  const WindowDefinition& definition() const { return def_; }

 private:
  // Records the call; unless op is scripted to fail, applies change.
  Status record(const std::string& op, const std::string& call,
                const std::function<void()>& change = {});

  FakePlatform& platform_;
  WindowDefinition def_;
  WebHost& host_;
  std::string label_;
  std::string title_;
  std::string page_uri_;
  bool visible_ = false;
  bool focused_ = false;
  bool closed_ = false;
  bool always_on_top_ = false;
  bool minimized_ = false;
  bool fullscreen_ = false;
  bool ignore_cursor_ = false;
  std::int64_t level_ = kNormalWindowLevel;
  std::uint64_t behavior_ = 0;
  std::uint64_t behavior_mask_ = ~std::uint64_t{0};
  Backdrop backdrop_;
  double alpha_ = 1.0;
  double scale_factor_ = 1.0;
  Point position_;
  Size size_;
  std::function<bool()> close_handler_;
  std::map<std::string, std::string> failures_;
  std::vector<std::string> calls_;
};

class FakePlatform final : public Platform {
 public:
  // Paths point into root: root/data/com.nolu.app, root/cache/com.nolu.app,
  // home root/home. Nothing is created on disk.
  explicit FakePlatform(const std::filesystem::path& root);

  Status start() override;
  FakeMainLoop& loop() override { return loop_; }
  Result<std::unique_ptr<Window>> create_window(const WindowDefinition& def,
                                                WebHost& host) override;
  std::vector<Screen> screens() override;
  const Paths& paths() const override { return paths_; }
  void exit_process(int code) override;
  Status relaunch() override;
  void set_reopen_handler(std::function<void()> handler) override;
  Status open_uri(const std::string& uri) override;

  // Scripting.
  void fail_open_uri(const std::string& message) { open_uri_failure_ = message; }
  void fail_start(const std::string& message) { start_failure_ = message; }
  void fail_window(const std::string& label, const std::string& message);
  void set_screens(std::vector<Screen> screens);
  void fail_relaunch(const std::string& message);
  // Posts the reopen handler to the loop, as a second launch would.
  void trigger_reopen();

  // Observation.
  FakeWindow* window(const std::string& label) const;
  const std::vector<std::string>& created_windows() const { return created_; }
  std::vector<int> exit_requests() const;
  int relaunch_requests() const;
  const std::vector<std::string>& opened_uris() const { return opened_uris_; }
  bool started() const { return started_; }

 private:
  friend class FakeWindow;
  void forget(FakeWindow* window);

  FakeMainLoop loop_;
  Paths paths_;
  std::vector<Screen> screens_;
  std::optional<std::string> start_failure_;
  std::optional<std::string> open_uri_failure_;
  std::vector<std::string> opened_uris_;
  bool started_ = false;
  std::map<std::string, std::string> window_failures_;
  std::map<std::string, FakeWindow*> windows_;
  std::vector<std::string> created_;
  std::optional<std::string> relaunch_failure_;
  std::function<void()> reopen_handler_;
  mutable std::mutex process_mutex_;
  std::vector<int> exit_requests_;
  int relaunch_requests_ = 0;
};

// A default screen set: one primary 1920x1080 monitor at scale 1.
std::vector<Screen> default_screens();

}  // namespace nolu::platform::fake
