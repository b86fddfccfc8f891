#pragma once
// Threads for the "task" commands. A task never waits behind a slow one: a
// new thread starts whenever every thread is busy, up to a cap, after which
// tasks queue in order.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nolu::commands {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads = 64);
  ~WorkerPool();  // shutdown()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues task; false (task dropped unrun) once shutdown has begun or when
  // no thread can be started at all. An
  // exception escaping a task ends the program through the panic hook.
  bool submit(std::function<void()> task);

  // Stops taking tasks, lets the threads finish every queued one, and joins
  // them. Idempotent; not from inside a task.
  void shutdown();

  std::size_t thread_count() const;

 private:
  void work(std::size_t index);

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace nolu::commands
