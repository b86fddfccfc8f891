#pragma once
// The local embed-page server: one acceptor thread and a pool of workers on
// 127.0.0.1, one request per connection. The acceptor never waits: a
// connection that finds the queue full is closed at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "youtube_proxy/embed_page.h"

namespace nolu::youtube_proxy {

inline constexpr const char* kProxyThreadName = "nolu-youtube-proxy";
inline constexpr const char* kProxyWorkerThreadName = "nolu-youtube-proxy-worker-";  // + index

// The name the kernel keeps for a thread (at most 15 bytes): "youtube-proxy"
// becomes "ytproxy" and "-worker-" becomes "-w", then the text is cut.
std::string os_thread_name(const std::string& full_name);

// Accepted connections waiting for a worker. try_push never blocks.
class ConnectionQueue {
 public:
  enum class Push { Ok, Full, Closed };
  explicit ConnectionQueue(std::size_t capacity) : capacity_(capacity) {}
  Push try_push(int fd);
  // Waits for the next connection; -1 once the queue is closed.
  int pop();
  // Wakes every waiting worker; connections still queued are closed.
  void close();
  std::size_t size() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<int> fds_;
  bool closed_ = false;
};

struct EmbedServerOptions {
  EmbedOrigins origins;
  std::size_t workers = 8;
  std::size_t queue_capacity = 32;
  // Receive and send time-out of each connection.
  std::chrono::milliseconds io_timeout{5000};
  // One line per event, without its newline. Default: standard error.
  std::function<void(const std::string&)> log;
};

class EmbedPageServer {
 public:
  static constexpr std::size_t kMaxRequestBytes = 4096;

  // Binds 127.0.0.1 on a port the system picks and starts the threads. The
  // error is the system's text.
  static Result<std::unique_ptr<EmbedPageServer>> start(EmbedServerOptions options);

  // Stops accepting, ends the threads and waits for them. The process-wide
  // server never calls it; it lives as long as the process.
  void stop();
  ~EmbedPageServer();

  EmbedPageServer(const EmbedPageServer&) = delete;
  EmbedPageServer& operator=(const EmbedPageServer&) = delete;

  const std::string& origin() const { return origin_; }  // "http://127.0.0.1:<port>"
  std::uint16_t port() const { return port_; }

  // For tests: connections accepted so far, and waiting in the queue.
  std::uint64_t accepted() const { return accepted_.load(); }
  std::size_t queued() const { return queue_.size(); }

 private:
  EmbedPageServer(EmbedServerOptions options, int listener, std::uint16_t port);
  void accept_loop();
  void worker_loop(std::string origin);
  void handle_connection(int fd, const std::string& origin);
  void log(const std::string& line) const;
  // Waits before the next accept after running out of resources; false when stopping.
  bool back_off(std::chrono::milliseconds delay);

  EmbedServerOptions options_;
  int listener_;
  std::uint16_t port_;
  std::string origin_;
  ConnectionQueue queue_;
  std::atomic<std::uint64_t> accepted_{0};
  std::atomic<bool> stopping_{false};
  std::mutex stop_mutex_;
  std::condition_variable stop_wake_;
  std::mutex active_mutex_;
  std::set<int> active_fds_;  // connections a worker is serving (stop wakes them)
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace nolu::youtube_proxy
