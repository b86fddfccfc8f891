#pragma once
// The main (UI) thread's loop. Everything that touches windows or web views
// runs on it; other threads hand work over with post().
#include <chrono>
#include <cstdint>
#include <functional>

namespace nolu::platform {

class MainLoop {
 public:
  virtual ~MainLoop() = default;

  virtual bool is_main_thread() const = 0;

  // Queues fn to run on the main thread, in FIFO order with other posts.
  // Safe from any thread, including the main thread itself (runs later).
  virtual void post(std::function<void()> fn) = 0;

  // Runs fn once on the main thread after delay. Returns an id for cancel.
  virtual std::uint64_t add_timeout(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  virtual void cancel_timeout(std::uint64_t id) = 0;

  // Runs until quit(); on_ready is called once, on the main thread, when the
  // loop has started. Returns the code given to quit().
  virtual int run(std::function<void()> on_ready) = 0;

  // Ends run() with code. Safe from any thread.
  virtual void quit(int code) = 0;
};

}  // namespace nolu::platform
