/*
 * Serves small HTTP replies on loopback through two kinds of threads joined by a bounded queue.
 * The acceptor pushes each accepted descriptor, and a worker pops it, reads one request, routes
 * it, replies and closes it. A descriptor has one owner at a time: whoever holds it after a failed
 * push, a pop or the closing of the queue must close it. stop() depends on its order: raise the
 * flag, end the acceptor, close the queue, shut down the connections being served, then join the
 * workers.
 */
#include "youtube_proxy/embed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/log.h"
#include "common/socket_send.h"

namespace nolu::youtube_proxy {
namespace {

constexpr int kListenBacklog = 128;
constexpr std::chrono::milliseconds kFirstBackOff{5};
constexpr std::chrono::milliseconds kLastBackOff{1000};
// Input left after the reply is discarded up to this much, without waiting,
// so that closing does not reset the connection under the reply.
constexpr std::size_t kDrainBytes = 64 * 1024;

std::string system_error_text(int error) { return std::system_category().message(error); }

void set_io_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  // Whole seconds go in one field and the rest, as microseconds, in the other: 1500 ms gives 1 s
  // and 500000 us. A timeout of 0 ms gives a zero timeval, which these socket options take as no
  // time limit.
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  // Failures are ignored: the connection is then served without them.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A connection that went away before it was accepted says nothing about the
// listener; any other failure (descriptors or memory running out, ...) would
// come straight back, so the next accept waits a little, longer each time.
bool worth_a_pause(int error) { return error != ECONNABORTED && error != EPROTO; }

void name_this_thread(const std::string& full_name) {
  pthread_setname_np(pthread_self(), os_thread_name(full_name).c_str());
}

}  // namespace

std::string os_thread_name(const std::string& full_name) {
  std::string name = full_name;
  auto replace = [&](std::string_view from, std::string_view to) {
    if (auto at = name.find(from); at != std::string::npos) name.replace(at, from.size(), to);
  };
  // "nolu-youtube-proxy-worker-3" becomes "nolu-ytproxy-w3", exactly 15 bytes, so worker indexes 0
  // to 9 survive the cut below.
  replace("youtube-proxy", "ytproxy");
  replace("-worker-", "-w");
  if (name.size() > 15) name.resize(15);
  return name;
}

// ---- ConnectionQueue

ConnectionQueue::Push ConnectionQueue::try_push(int fd) {
  {
    std::lock_guard lock(mutex_);
    // Closed is tested before Full, so a closed queue is reported as such. On either result the
    // descriptor still belongs to the caller.
    if (closed_) return Push::Closed;
    if (fds_.size() >= capacity_) return Push::Full;
    fds_.push_back(fd);
  }
  // Notifying after the lock is released lets the woken worker take the mutex at once.
  ready_.notify_one();
  return Push::Ok;
}

int ConnectionQueue::pop() {
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping too, so a connection pushed while no worker was
  // waiting is not missed.
  ready_.wait(lock, [&] { return closed_ || !fds_.empty(); });
  if (closed_) return -1;
  const int fd = fds_.front();
  fds_.pop_front();
  return fd;
}

void ConnectionQueue::close() {
  std::deque<int> left;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Taking the descriptors out under the lock means no worker can pop one that is closed below.
    // A second close() finds the queue empty and closes nothing twice.
    left.swap(fds_);
  }
  ready_.notify_all();
  for (int fd : left) ::close(fd);
}

std::size_t ConnectionQueue::size() const {
  std::lock_guard lock(mutex_);
  return fds_.size();
}

// ---- EmbedPageServer

EmbedPageServer::EmbedPageServer(EmbedServerOptions options, int listener, std::uint16_t port)
    : options_(std::move(options)),
      listener_(listener),
      port_(port),
      origin_("http://127.0.0.1:" + std::to_string(port)),
      queue_(options_.queue_capacity) {}

Result<std::unique_ptr<EmbedPageServer>> EmbedPageServer::start(EmbedServerOptions options) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return make_error(system_error_text(errno));
  // The error is an argument so that errno is read before ::close can overwrite it.
  auto fail = [listener](int error) -> Result<std::unique_ptr<EmbedPageServer>> {
    ::close(listener);
    return make_error(system_error_text(error));
  };
  const int on = 1;
  if (setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return fail(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname below reads the choice back for origin_.
  address.sin_port = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail(errno);
  if (::listen(listener, kListenBacklog) != 0) return fail(errno);
  socklen_t length = sizeof address;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return fail(errno);

  std::unique_ptr<EmbedPageServer> server(
      new EmbedPageServer(std::move(options), listener, ntohs(address.sin_port)));
  for (std::size_t i = 0; i < server->options_.workers; ++i) {
    try {
      // The raw pointer stays valid because stop(), which the destructor calls, joins the workers
      // before the object goes.
      server->workers_.emplace_back([s = server.get(), i, origin = server->origin_]() mutable {
        name_this_thread(kProxyWorkerThreadName + std::to_string(i));
        s->worker_loop(std::move(origin));
      });
    } catch (const std::system_error&) {
      // A worker that cannot start is done without; the others serve.
    }
  }
  try {
    server->acceptor_ = std::thread([s = server.get()] {
      name_this_thread(kProxyThreadName);
      s->accept_loop();
    });
  } catch (const std::system_error& e) {
    // Workers are already running and must be joined. The acceptor is not joinable here, so stop()
    // goes straight on to closing the listener.
    server->stop();
    return make_error(e.code().message());
  }
  return server;
}

EmbedPageServer::~EmbedPageServer() { stop(); }

void EmbedPageServer::stop() {
  {
    std::lock_guard lock(stop_mutex_);
    // The flag is atomic but is still set under the mutex: otherwise back_off could test it, miss
    // the notification and sleep out its whole delay.
    stopping_ = true;
  }
  stop_wake_.notify_all();
  if (acceptor_.joinable()) {
    // A listening socket shut down makes a blocked accept return.
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
  }
  // The acceptor reads listener_, so it is closed only after the join. The -1 keeps a second
  // stop() from closing a number that may since have been reused.
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
  queue_.close();
  {
    // This makes a worker blocked in recv or send return. The worker still does the closing, and
    // the lock keeps it from doing so while the set is being walked.
    std::lock_guard lock(active_mutex_);
    for (int fd : active_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
}

void EmbedPageServer::log(const std::string& line) const {
  if (options_.log)
    options_.log(line);
  else
    log_line(line);
}

bool EmbedPageServer::back_off(std::chrono::milliseconds delay) {
  std::unique_lock lock(stop_mutex_);
  // wait_for returns the value of the condition, so a full delay gives true and a stop gives
  // false.
  return !stop_wake_.wait_for(lock, delay, [&] { return stopping_.load(); });
}

void EmbedPageServer::accept_loop() {
  std::chrono::milliseconds delay = kFirstBackOff;
  while (!stopping_) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      // Tested before logging, because stop() shutting down the listener also makes accept fail.
      if (stopping_) break;
      if (error == EINTR) continue;
      log("[youtube_proxy] accept failed: " + system_error_text(error));
      if (worth_a_pause(error)) {
        if (!back_off(delay)) break;
        // The waits run 5, 10, 20 and so on to 640 ms, then stay at 1000 ms until an accept
        // succeeds.
        delay = std::min(delay * 2, kLastBackOff);
      }
      continue;
    }
    delay = kFirstBackOff;
    // Counted before the push, so dropped connections are included.
    accepted_.fetch_add(1);
    switch (queue_.try_push(fd)) {
      case ConnectionQueue::Push::Ok: break;
      case ConnectionQueue::Push::Full:
        log("[youtube_proxy] dropped connection: sending on a full channel");
        ::close(fd);
        break;
      case ConnectionQueue::Push::Closed:
        log("[youtube_proxy] dropped connection: sending on a closed channel");
        ::close(fd);
        break;
    }
  }
}

void EmbedPageServer::worker_loop(std::string origin) {
  for (;;) {
    const int fd = queue_.pop();
    if (fd < 0) return;
    {
      std::lock_guard lock(active_mutex_);
      // stop() raises the flag before it takes active_mutex_. So either this test sees the flag,
      // or the descriptor is in the set in time for stop() to shut it down.
      if (stopping_) {
        ::close(fd);
        continue;
      }
      active_fds_.insert(fd);
    }
    handle_connection(fd, origin);
    {
      // Erasing and closing under one lock keeps stop() from shutting down a reused descriptor
      // number.
      std::lock_guard lock(active_mutex_);
      active_fds_.erase(fd);
      ::close(fd);
    }
  }
}

void EmbedPageServer::handle_connection(int fd, const std::string& origin) {
  set_io_timeout(fd, options_.io_timeout);

  char buffer[kMaxRequestBytes] = {};
  ssize_t got;
  do {
    got = ::recv(fd, buffer, sizeof buffer, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return;  // read error, time-out or nothing sent: no reply

  const auto request = parse_embed_request(std::string_view(buffer, static_cast<std::size_t>(got)));
  // A request that does not parse gets no reply; worker_loop closes the connection.
  if (!request) return;
  const EmbedResponse response = route_embed_request(*request, origin, options_.origins);
  const std::string reply =
      write_http_response_head(response.status_text, response.content_type, response.body);
  if (const int error = send_all(fd, reply); error != 0) {
    log("[youtube_proxy] send failed (" + std::to_string(response.code) +
        "): " + system_error_text(error));
    return;
  }
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  for (std::size_t drained = 0; drained < kDrainBytes;) {
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    // Ends when the peer has finished sending or nothing is waiting. Otherwise the limit ends it,
    // after 16 full reads of 4096 bytes.
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
}

}  // namespace nolu::youtube_proxy
