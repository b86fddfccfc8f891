/*
 * Runs an application's loop, windows and process requests in memory. Posts and timeouts go
 * through the loop's queues, which a mutex guards; callbacks are taken out under the lock and run
 * after it is released, so they can use the loop again. Window operations pass through one
 * recording helper that applies scripted failures before changing state. The platform keeps plain
 * pointers to windows its callers own, and each window removes its own entry when destroyed, so
 * the platform must outlive its windows. Exit and relaunch requests are noted and end the loop
 * instead of the process.
 */
#include "platform/fake/fake_platform.h"

#include <cstdio>
#include <stdexcept>

namespace nolu::platform::fake {
namespace {

// Gives six significant digits without trailing zeros, so 800.0 reads "800" and 612.5 reads
// "612.5", while 1234567 becomes "1.23457e+06". Expected call strings in tests have to follow this
// form.
std::string number(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

}  // namespace

// ---- FakeMainLoop

FakeMainLoop::FakeMainLoop() : main_thread_(std::this_thread::get_id()) {}

// The main thread is the one that constructed the loop, whichever thread later pumps it.
bool FakeMainLoop::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void FakeMainLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    posts_.push_back(std::move(fn));
  }
  // Wakes both a test blocked in wait_for_post and a run() that has nothing left to do.
  wake_.notify_all();
}

std::uint64_t FakeMainLoop::add_timeout(std::chrono::milliseconds delay, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_timeout_id_++;
  // A negative delay counts as zero, so a timeout is never due before the current virtual time.
  const auto due = now_ + std::max(delay, std::chrono::milliseconds(0));
  // Keyed by due time and then id. Ids only grow, so timeouts due at the same moment fire in the
  // order they were added. timeout_due_ maps the id back to its due time for cancelling, and both
  // maps must change together.
  timeouts_.emplace(std::make_pair(due, id), std::move(fn));
  timeout_due_.emplace(id, due);
  return id;
}

void FakeMainLoop::cancel_timeout(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = timeout_due_.find(id);
  // An id that has already fired or been cancelled is ignored.
  if (it == timeout_due_.end()) return;
  timeouts_.erase(std::make_pair(it->second, id));
  timeout_due_.erase(it);
}

std::optional<FakeMainLoop::Timeout> FakeMainLoop::take_next_timeout(
    std::optional<std::chrono::milliseconds> until) {
  std::lock_guard lock(mutex_);
  if (timeouts_.empty()) return std::nullopt;
  auto it = timeouts_.begin();
  // A timeout due exactly at the limit is still taken; without a limit the earliest one is taken
  // however far ahead it lies.
  if (until && it->first.first > *until) return std::nullopt;
  Timeout t{it->first.first, it->first.second, std::move(it->second)};
  timeouts_.erase(it);
  timeout_due_.erase(t.id);
  // The clock moves before the callback runs, so now() inside it gives the due time. It is never
  // set back, even if the timeout was overdue.
  if (t.due > now_) now_ = t.due;
  return t;
}

std::size_t FakeMainLoop::run_pending() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (posts_.empty()) return ran;
      fn = std::move(posts_.front());
      posts_.pop_front();
    }
    // Runs unlocked, so the function may post again; what it posts is picked up by a later pass of
    // this same loop.
    fn();
    ++ran;
  }
}

// The target is fixed at the start, and timeouts added on the way count if they fall within it.
// From 0, advance(100) with a timeout at 30 that adds another with delay 50 fires them at 30 and
// 80, then leaves the clock at 100.
void FakeMainLoop::advance(std::chrono::milliseconds by) {
  std::chrono::milliseconds target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + by;
  }
  for (;;) {
    run_pending();
    auto next = take_next_timeout(target);
    if (!next) break;
    next->fn();
  }
  {
    std::lock_guard lock(mutex_);
    // A callback may have advanced the clock past this target itself, so it is only ever raised.
    if (target > now_) now_ = target;
  }
  run_pending();
}

std::chrono::milliseconds FakeMainLoop::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::size_t FakeMainLoop::pending_posts() const {
  std::lock_guard lock(mutex_);
  return posts_.size();
}

std::size_t FakeMainLoop::pending_timeouts() const {
  std::lock_guard lock(mutex_);
  return timeouts_.size();
}

std::optional<int> FakeMainLoop::quit_code() const {
  std::lock_guard lock(mutex_);
  return quit_code_;
}

bool FakeMainLoop::wait_for_post(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // Only waits; the post stays queued until the loop is pumped.
  return wake_.wait_for(lock, bound, [&] { return !posts_.empty(); });
}

void FakeMainLoop::set_idle_handler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  idle_handler_ = std::move(handler);
}

void FakeMainLoop::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first quit code is kept, and later calls do not replace it.
    if (!quit_code_) quit_code_ = code;
  }
  wake_.notify_all();
}

int FakeMainLoop::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(mutex_);
    // Drops the code of an earlier run, so the loop can be run again. This comes before on_ready,
    // so a quit made in there still counts.
    quit_code_.reset();
  }
  if (on_ready) on_ready();
  auto has_quit = [&] {
    std::lock_guard lock(mutex_);
    return quit_code_.has_value();
  };
  for (;;) {
    // Posts run before quit is checked, so those already queued when quit is called still run.
    run_pending();
    if (has_quit()) break;
    std::function<void()> idle;
    {
      std::lock_guard lock(mutex_);
      // Copied so that it runs unlocked and may post, quit or replace itself.
      idle = idle_handler_;
    }
    if (idle) {
      idle();
      if (has_quit()) break;
    }
    // Posts made by the idle handler go ahead of the next timeout, which would move the clock.
    if (pending_posts() > 0) continue;
    if (auto next = take_next_timeout(std::nullopt)) {
      next->fn();
      continue;
    }
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return !posts_.empty() || quit_code_.has_value(); });
  }
  std::lock_guard lock(mutex_);
  return *quit_code_;
}

// ---- FakeWindow

FakeWindow::FakeWindow(FakePlatform& platform, const WindowDefinition& def, WebHost& host)
    : platform_(platform),
      def_(def),
      host_(host),
      label_(def.label),
      title_(def.title),
      page_uri_("nolu://localhost/" + def.page),
      visible_(def.visible),
      always_on_top_(def.always_on_top),
      position_{def.x.value_or(0), def.y.value_or(0)},
      size_{def.width, def.height} {}

FakeWindow::~FakeWindow() { platform_.forget(this); }

Status FakeWindow::record(const std::string& op, const std::string& call,
                          const std::function<void()>& change) {
  // Recorded before the failure check, so calls() also shows attempts that failed. A scripted
  // failure is not used up and repeats for that operation.
  calls_.push_back(call);
  auto it = failures_.find(op);
  if (it != failures_.end()) return make_error(it->second);
  if (change) change();
  return {};
}

void FakeWindow::fail(const std::string& op, const std::string& message) {
  failures_[op] = message;
}

Status FakeWindow::show() {
  return record("show", "show", [this] { visible_ = true; });
}

Status FakeWindow::hide() {
  return record("hide", "hide", [this] {
    visible_ = false;
    focused_ = false;
  });
}

Status FakeWindow::focus() {
  return record("focus", "focus", [this] { focused_ = true; });
}

Status FakeWindow::set_position(Point logical) {
  return record("set_position", "set_position " + number(logical.x) + "," + number(logical.y),
                [&] { position_ = logical; });
}

Status FakeWindow::set_size(Size logical) {
  return record("set_size", "set_size " + number(logical.width) + "x" + number(logical.height),
                [&] { size_ = logical; });
}

Status FakeWindow::set_title(const std::string& title) {
  return record("set_title", "set_title " + title, [&] { title_ = title; });
}

Status FakeWindow::set_alpha(double alpha) {
  return record("set_alpha", "set_alpha " + number(alpha), [&] { alpha_ = alpha; });
}

Status FakeWindow::set_always_on_top(bool on) {
  return record("set_always_on_top", std::string("set_always_on_top ") + (on ? "true" : "false"),
                [&] { always_on_top_ = on; });
}

// There is no status to return, so a scripted failure shows only in that the previous handler
// stays in place.
void FakeWindow::set_close_request_handler(std::function<bool()> handler) {
  (void)record("set_close_request_handler", "set_close_request_handler",
               [&] { close_handler_ = std::move(handler); });
}

Status FakeWindow::eval_script(const std::string& script) {
  return record("eval_script", "eval_script " + script);
}

Status FakeWindow::reload() { return record("reload", "reload"); }

Status FakeWindow::unminimize() {
  return record("unminimize", "unminimize", [this] { minimized_ = false; });
}

Status FakeWindow::set_level(std::int64_t level) {
  return record("set_level", "set_level " + std::to_string(level), [&] { level_ = level; });
}

Status FakeWindow::set_collection_behavior(std::uint64_t behavior) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(behavior));
  // The call log keeps the full word and only the stored value is masked: with mask 0x1, setting
  // 0x11 logs "0x11" and reads back 0x1.
  return record("set_collection_behavior", std::string("set_collection_behavior ") + buf,
                [&] { behavior_ = behavior & behavior_mask_; });
}

Status FakeWindow::set_fullscreen(bool on) {
  return record("set_fullscreen", std::string("set_fullscreen ") + (on ? "true" : "false"),
                [&] { fullscreen_ = on; });
}

Status FakeWindow::start_dragging() { return record("start_dragging", "start_dragging"); }

Status FakeWindow::set_ignore_cursor_events(bool ignore) {
  return record("set_ignore_cursor_events",
                std::string("set_ignore_cursor_events ") + (ignore ? "true" : "false"),
                [&] { ignore_cursor_ = ignore; });
}

Status FakeWindow::set_backdrop(const Backdrop& backdrop) {
  return record("set_backdrop",
                "set_backdrop material " + std::to_string(backdrop.material) + " blending " +
                    std::to_string(backdrop.blending_mode) + " state " +
                    std::to_string(backdrop.state) + " radius " + number(backdrop.corner_radius),
                [&] { backdrop_ = backdrop; });
}

std::vector<std::string> FakeWindow::scripts() const {
  static const std::string prefix = "eval_script ";
  std::vector<std::string> out;
  for (const auto& call : calls_)
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call.substr(prefix.size()));
  return out;
}

bool FakeWindow::request_close() {
  // A handler that returns true keeps the window open. Otherwise the window is only marked closed
  // and hidden; the object lives on until its owner destroys it.
  if (close_handler_ && close_handler_()) return false;
  closed_ = true;
  visible_ = false;
  focused_ = false;
  return true;
}

void FakeWindow::post_message(const std::string& message, std::function<void(std::string)> reply) {
  IpcOrigin origin;
  origin.window_label = label_;
  origin.page_uri = page_uri_;
  origin.top_frame = true;
  // Goes straight to the host on the calling thread, as a message from the top frame of the
  // current page_uri_.
  host_.handle_ipc(origin, message, std::move(reply));
}

// ---- FakePlatform

std::vector<Screen> default_screens() {
  Screen screen;
  screen.name_ = "FAKE-1";
  screen.frame = {0, 0, 1920, 1080};
  // The work area leaves out a 32 pixel strip at the top: 1080 - 32 = 1048.
  screen.work_area = {0, 32, 1920, 1048};
  screen.scale_factor = 1.0;
  screen.primary = true;
  return {screen};
}

FakePlatform::FakePlatform(const std::filesystem::path& root) : screens_(default_screens()) {
  paths_.app_data = root / "data" / "com.nolu.app";
  paths_.app_cache = root / "cache" / "com.nolu.app";
  paths_.home = root / "home";
}

Status FakePlatform::start() {
  if (start_failure_) return make_error(*start_failure_);
  started_ = true;
  return {};
}

Result<std::unique_ptr<Window>> FakePlatform::create_window(const WindowDefinition& def,
                                                            WebHost& host) {
  auto failure = window_failures_.find(def.label);
  if (failure != window_failures_.end()) return make_error(failure->second);
  auto window = std::make_unique<FakeWindow>(*this, def, host);
  // A plain pointer, since the caller owns the window. A second window with the same label takes
  // over the entry while the first may still exist.
  windows_[def.label] = window.get();
  created_.push_back(def.label);
  return std::unique_ptr<Window>(std::move(window));
}

std::vector<Screen> FakePlatform::screens() { return screens_; }

Status FakePlatform::open_uri(const std::string& uri) {
  if (open_uri_failure_) return make_error(*open_uri_failure_);
  opened_uris_.push_back(uri);
  return {};
}

void FakePlatform::exit_process(int code) {
  {
    std::lock_guard lock(process_mutex_);
    exit_requests_.push_back(code);
  }
  // Called after process_mutex_ is released; the request is recorded before the loop can wake and
  // return.
  loop_.quit(code);
}

Status FakePlatform::relaunch() {
  {
    std::lock_guard lock(process_mutex_);
    // Counted before the failure check, so failed attempts show too; on failure the loop keeps
    // running.
    ++relaunch_requests_;
    if (relaunch_failure_) return make_error(*relaunch_failure_);
  }
  loop_.quit(0);
  return {};
}

void FakePlatform::set_reopen_handler(std::function<void()> handler) {
  reopen_handler_ = std::move(handler);
}

void FakePlatform::fail_window(const std::string& label, const std::string& message) {
  window_failures_[label] = message;
}

void FakePlatform::set_screens(std::vector<Screen> screens) { screens_ = std::move(screens); }

void FakePlatform::fail_relaunch(const std::string& message) {
  std::lock_guard lock(process_mutex_);
  relaunch_failure_ = message;
}

void FakePlatform::trigger_reopen() {
  loop_.post([this] {
    // The handler is looked up when the post runs, so one set after the trigger is still called.
    if (reopen_handler_) reopen_handler_();
  });
}

FakeWindow* FakePlatform::window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<int> FakePlatform::exit_requests() const {
  std::lock_guard lock(process_mutex_);
  return exit_requests_;
}

int FakePlatform::relaunch_requests() const {
  std::lock_guard lock(process_mutex_);
  return relaunch_requests_;
}

void FakePlatform::forget(FakeWindow* window) {
  auto it = windows_.find(window->label());
  // The pointer is compared as well, so destroying an older window does not remove a newer one
  // that took its label.
  if (it != windows_.end() && it->second == window) windows_.erase(it);
}

}  // namespace nolu::platform::fake
