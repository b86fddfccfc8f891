/*
 * Queues functions and timeouts from other code and runs them from GLib sources on the default
 * context. Each kind of state has its own mutex, and queued functions are called only after the
 * lock is released, so they may post, add or cancel in turn. The timeout map decides whether a
 * timeout still runs: fire and cancel_timeout both look the id up under the lock, and the first to
 * erase it wins.
 */
#include "platform/gtk/glib_main_loop.h"

#include <gtk/gtk.h>

#include <utility>

#include "common/panic.h"

namespace nolu::platform::gtk {

struct GlibMainLoop::TimeoutKey {
  GlibMainLoop* loop;
  std::uint64_t id;
};

GlibMainLoop::GlibMainLoop() : main_thread_(std::this_thread::get_id()) {}

GlibMainLoop::~GlibMainLoop() {
  std::lock_guard lock(timeouts_mutex_);
  for (auto& [id, timeout] : timeouts_) {
    g_source_destroy(timeout.source);
    g_source_unref(timeout.source);
  }
  timeouts_.clear();
}

bool GlibMainLoop::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

// One idle source drains the whole queue, so posts keep their order whatever
// GLib does with sources of equal priority.
void GlibMainLoop::post(std::function<void()> fn) {
  std::lock_guard lock(posts_mutex_);
  posts_.push_back(std::move(fn));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &GlibMainLoop::drain_posts, this, nullptr);
  }
}

gboolean GlibMainLoop::drain_posts(gpointer self) {
  return guard_callback([self] {
    static_cast<GlibMainLoop*>(self)->run_posted_batch();
    return G_SOURCE_REMOVE;
  });
}

// Runs what was queued when the drain began; later posts get a new idle, so a
// post from inside a posted function never starves the rest of the loop.
void GlibMainLoop::run_posted_batch() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(posts_mutex_);
    batch.swap(posts_);
    // Cleared under the same lock as the swap: a post arriving from here on sees false and adds a
    // new idle, so it cannot be left in a queue nobody drains.
    drain_scheduled_ = false;
  }
  while (!batch.empty()) {
    auto fn = std::move(batch.front());
    batch.pop_front();
    if (fn) fn();
  }
}

std::uint64_t GlibMainLoop::add_timeout(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto ms = delay.count() < 0 ? 0 : static_cast<guint>(delay.count());
  std::lock_guard lock(timeouts_mutex_);
  std::uint64_t id = next_timeout_id_++;
  GSource* source = g_timeout_source_new(ms);
  g_source_set_callback(source, &GlibMainLoop::fire_timeout, new TimeoutKey{this, id},
                        [](gpointer key) { delete static_cast<TimeoutKey*>(key); });
  // Stored before the source is attached, because fire drops an id it cannot find. The map keeps
  // the reference from g_source_timeout_new's result; the context takes its own.
  timeouts_[id] = Timeout{source, std::move(fn)};
  g_source_attach(source, nullptr);
  return id;
}

gboolean GlibMainLoop::fire_timeout(gpointer key) {
  return guard_callback([key] {
    auto* k = static_cast<TimeoutKey*>(key);
    k->loop->fire(k->id);
    return G_SOURCE_REMOVE;
  });
}

void GlibMainLoop::fire(std::uint64_t id) {
  std::function<void()> fn;
  {
    std::lock_guard lock(timeouts_mutex_);
    auto it = timeouts_.find(id);
    if (it == timeouts_.end()) return;
    // Moved out so that it outlives the erase and runs unlocked; cancelling its own id from inside
    // then finds nothing and returns.
    fn = std::move(it->second.fn);
    g_source_unref(it->second.source);
    timeouts_.erase(it);
  }
  if (fn) fn();
}

void GlibMainLoop::cancel_timeout(std::uint64_t id) {
  std::lock_guard lock(timeouts_mutex_);
  auto it = timeouts_.find(id);
  if (it == timeouts_.end()) return;
  g_source_destroy(it->second.source);
  g_source_unref(it->second.source);
  timeouts_.erase(it);
}

int GlibMainLoop::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(state_mutex_);
    // A quit before run wins: on_ready is never called.
    if (quit_requested_) return exit_code_;
    running_ = true;
  }
  post(std::move(on_ready));
  gtk_main();
  std::lock_guard lock(state_mutex_);
  running_ = false;
  return exit_code_;
}

bool GlibMainLoop::running() const {
  std::lock_guard lock(state_mutex_);
  return running_;
}

void GlibMainLoop::quit(int code) {
  {
    std::lock_guard lock(state_mutex_);
    // The first code stands: quit(3) followed by quit(0) still exits with 3.
    if (quit_requested_) return;
    quit_requested_ = true;
    exit_code_ = code;
  }
  // Through the queue: work posted before the quit still runs first.
  post([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

}  // namespace nolu::platform::gtk
