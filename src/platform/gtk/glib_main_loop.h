/*
 * Keeps posts, timeouts and quit state in three groups, each under its own mutex, and no method
 * takes one of these locks while holding another.
 */
#pragma once
// The main loop on GLib's default context, driven by gtk_main().
#include <glib.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/main_loop.h"

namespace nolu::platform::gtk {

class GlibMainLoop final : public MainLoop {
 public:
  GlibMainLoop();
  ~GlibMainLoop() override;

  bool is_main_thread() const override;
  void post(std::function<void()> fn) override;
  std::uint64_t add_timeout(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void cancel_timeout(std::uint64_t id) override;
  int run(std::function<void()> on_ready) override;
  void quit(int code) override;

  bool running() const;

 private:
  struct TimeoutKey;
  static gboolean drain_posts(gpointer self);
  static gboolean fire_timeout(gpointer key);
  void run_posted_batch();
  void fire(std::uint64_t id);

  // The thread that constructs the object counts as the main one.
  std::thread::id main_thread_;

  std::mutex posts_mutex_;
  std::deque<std::function<void()>> posts_;
  // True from the scheduling of an idle until its batch is taken, so at most one idle is pending.
  bool drain_scheduled_ = false;

  struct Timeout {
    GSource* source = nullptr;
    std::function<void()> fn;
  };
  std::mutex timeouts_mutex_;
  std::map<std::uint64_t, Timeout> timeouts_;
  std::uint64_t next_timeout_id_ = 1;

  mutable std::mutex state_mutex_;
  int exit_code_ = 0;
  bool running_ = false;
  // Never reset, so a loop that was quit cannot be run again.
  bool quit_requested_ = false;
};

}  // namespace nolu::platform::gtk
