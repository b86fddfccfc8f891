/*
 * Runs a small HTTP proxy on a loopback port and turns requests for one fixed host into calls to
 * the web host. An acceptor thread gives each connection its own worker, which reads one request
 * head, checks the caller, checks the target, and sends one answer before closing. The web host is
 * reached only by a closure posted to the main loop, while the worker waits on a future. Both
 * kinds of thread share one State; its mutex guards the client list, and an atomic flag tells them
 * to stop. Shutdown ends the acceptor first, then the workers.
 */
#include "platform/gtk/asset_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <list>
#include <mutex>
#include <thread>

#include "common/secret.h"
#include "common/socket_send.h"
#include "common/text.h"
#include "platform/gtk/uri_scheme.h"
#include "platform/socket_owner.h"

namespace nolu::platform::gtk {
namespace {

// Checked before each read, so a head can pass the limit by up to one 4096-byte buffer: at 16384
// bytes another read is still allowed, at 16385 it is not.
constexpr std::size_t kMaxHeadBytes = 16 * 1024;
// Covers the whole head, not each read, so a peer sending one byte at a time still runs out of
// time.
constexpr auto kReadDeadline = std::chrono::seconds(10);
constexpr auto kAnswerDeadline = std::chrono::seconds(30);
constexpr int kSendTimeoutSeconds = 30;
constexpr std::string_view kAssetPrefix = "http://asset.localhost";
constexpr char kProxyUser[] = "nolu";

using text::lower;

using text::trim;

// Only the phrase depends on this table. A status missing from it still goes out with its own
// number, for example "HTTP/1.1 304 Status".
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// When the owner of the peer socket can't be found the answer is false, so an unidentified peer
// has to present credentials.
bool peer_is_own_user(int fd) {
  const std::optional<uid_t> owner = platform::loopback_peer_uid(fd);
  return owner && *owner == ::geteuid();
}

// An answer to HEAD carries the length its GET would have, but no body.
void send_status(int fd, int status, bool head_only, std::string_view extra_headers = {}) {
  // The length is taken from this text even if the text is then left out: 404 gives "Not Found"
  // and a newline, so Content-Length is 10. Each line in extra_headers must bring its own CRLF,
  // because the blank line follows directly.
  std::string text = std::string(reason(status)) + "\n";
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                    std::to_string(text.size()) + "\r\nConnection: close\r\n" +
                    std::string(extra_headers) + "\r\n" + (head_only ? "" : text);
  send_all(fd, out);
}

}  // namespace

std::optional<ProxyRequest> parse_proxy_request(std::string_view head) {
  std::size_t end = head.find("\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = head.substr(0, end);
  // The request line must hold exactly two spaces. "GET /a HTTP/1.1" gives s1 = 3 and s2 = 6; with
  // fewer spaces s2 ends as npos, and a third space is refused too.
  std::size_t s1 = line.find(' ');
  std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
  if (s2 == std::string_view::npos || line.find(' ', s2 + 1) != std::string_view::npos)
    return std::nullopt;
  ProxyRequest r;
  r.method = std::string(line.substr(0, s1));
  r.target = std::string(line.substr(s1 + 1, s2 - s1 - 1));
  std::string_view version = line.substr(s2 + 1);
  if (r.method.empty() || r.target.empty() || version.substr(0, 7) != "HTTP/1.")
    return std::nullopt;
  head.remove_prefix(end + 2);
  // Every header line needs its CRLF and a name before the colon. Only the first colon splits, so
  // a value may contain more of them, and repeated names are kept as separate entries in their
  // order of arrival.
  while (!head.empty()) {
    end = head.find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    line = head.substr(0, end);
    head.remove_prefix(end + 2);
    if (line.empty()) break;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    r.headers.emplace_back(lower(trim(line.substr(0, colon))),
                           std::string(trim(line.substr(colon + 1))));
  }
  return r;
}

std::optional<std::string> asset_target_path(std::string_view target) {
  if (target.size() < kAssetPrefix.size() ||
      lower(target.substr(0, kAssetPrefix.size())) != kAssetPrefix)
    return std::nullopt;
  target.remove_prefix(kAssetPrefix.size());
  // What follows the host decides whether it was the whole host. ":8080/a" becomes "80/a" here and
  // fails the next test because it doesn't start with a slash; a longer host name fails the same
  // way.
  if (target.substr(0, 3) == ":80") target.remove_prefix(3);
  if (target.empty() || target.front() != '/') return std::nullopt;  // another host or port
  // The query is cut before decoding, so an escaped "%3F" stays in the path as a question mark
  // instead of ending it.
  target = target.substr(0, target.find_first_of("?#"));
  return percent_decode(target);
}

// Held by shared_ptr from the proxy object and from its threads. The fields up to listen_fd are
// filled in before the acceptor starts and not changed afterwards, which is why threads read them
// without the mutex.
struct AssetProxy::State {
  MainLoop* loop = nullptr;
  HostLookup host;
  std::string secret;
  std::string expected_auth;
  int listen_fd = -1;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::mutex mutex;
  // Each worker keeps an iterator to its own entry, so this must stay a container whose iterators
  // survive the erasing of other entries and a swap.
  std::list<std::pair<int, std::thread>> clients;  // fd (-1 when done), worker

  void accept_loop(const std::shared_ptr<State>& self);
  void serve(int fd, const std::shared_ptr<State>& self);
  std::optional<std::string> read_head(int fd);
  void answer(int fd, const ProxyRequest& request, std::string path,
              const std::shared_ptr<State>& self);
};

std::optional<std::string> AssetProxy::State::read_head(int fd) {
  std::string head;
  const auto deadline = std::chrono::steady_clock::now() + kReadDeadline;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxHeadBytes || stopping) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of at most 200 ms, so that a silent peer can't keep the worker from noticing
    // the stopping flag.
    int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed before the blank line. The caller then sends no answer and the
    // connection is just closed.
    if (n <= 0) return std::nullopt;
    head.append(buf, static_cast<std::size_t>(n));
  }
  // Anything received after the blank line is dropped: a connection serves one request, and no
  // request body is read.
  head.resize(head.find("\r\n\r\n") + 4);
  return head;
}

void AssetProxy::State::serve(int fd, const std::shared_ptr<State>& self) {
  timeval send_timeout{kSendTimeoutSeconds, 0};
  // Set before the first answer, so a peer that stops reading can't hold a blocking send forever.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  std::optional<std::string> head = read_head(fd);
  if (!head) return;
  std::optional<ProxyRequest> request = parse_proxy_request(*head);
  if (!request) return send_status(fd, 400, false);
  const bool head_only = request->method == "HEAD";

  // WebKit sends the proxy credentials only after a 407, and its retry loses
  // the request target; so a request without credentials is let in when it
  // comes from a process of this user, and credentials, when sent, must match.
  const std::string* auth = nullptr;
  // If the header is repeated, the last one counts. A wrong value is refused even for a process of
  // this user, since the ownership test applies only when no credentials came.
  for (const auto& [k, v] : request->headers)
    if (k == "proxy-authorization") auth = &v;
  if (auth ? !equal_secret(*auth, expected_auth) : !peer_is_own_user(fd))
    return send_status(fd, 407, head_only, "Proxy-Authenticate: Basic realm=\"nolu\"\r\n");

  std::optional<std::string> path = asset_target_path(request->target);
  // The target is judged before the method, so a foreign host gets 403 whatever the method is, and
  // CONNECT gets 403 rather than 405.
  if (!path || request->method == "CONNECT") return send_status(fd, 403, head_only);
  if (request->method != "GET" && request->method != "HEAD")
    return send_status(fd, 405, head_only, "Allow: GET, HEAD\r\n");
  answer(fd, *request, std::move(*path), self);
}

void AssetProxy::State::answer(int fd, const ProxyRequest& request, std::string path,
                               const std::shared_ptr<State>& self) {
  SchemeRequest scheme;
  scheme.uri = request.target;
  scheme.path = std::move(path);
  scheme.method = request.method;
  for (const auto& [k, v] : request.headers)
    if (k != "proxy-authorization") scheme.headers.emplace_back(k, v);

  // The host lives on the main thread; this worker waits, the loop never does.
  const bool head_only = request.method == "HEAD";
  // Shared between the worker and the closure because either may finish first: the worker can give
  // up while the closure is still queued, and the closure then sets a value nobody reads.
  auto promise = std::make_shared<std::promise<std::optional<SchemeResponse>>>();
  auto future = promise->get_future();
  // A weak reference, so a closure left in the queue doesn't keep State alive and does nothing
  // once the proxy is gone.
  std::weak_ptr<State> weak = self;
  loop->post([weak, promise, scheme = std::move(scheme)] {
    std::optional<SchemeResponse> out;
    if (auto state = weak.lock(); state && !state->stopping) {
      if (WebHost* host = state->host()) out = host->handle_asset_request(scheme);
    }
    promise->set_value(std::move(out));
  });
  const auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
  // Waking every 100 ms to look at stopping matters for shutdown: if the destructor runs on the
  // main thread, the closure can't run there while the workers are being joined.
  while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (stopping || std::chrono::steady_clock::now() > deadline)
      return send_status(fd, 503, head_only);
  }
  std::optional<SchemeResponse> response;
  try {
    // If the closure is destroyed without running, its promise breaks and get() throws; response
    // then stays empty and the peer gets 503.
    response = future.get();
  } catch (const std::future_error&) {
  }
  if (!response) return send_status(fd, 503, head_only);

  int file = -1;
  if (response->file) {
    // Opened before any byte is sent, and for HEAD as well, so that a missing file can still be
    // answered with 404.
    file = ::open(response->file->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return send_status(fd, 404, head_only);
  }
  std::string out =
      "HTTP/1.1 " + std::to_string(response->status) + " " + reason(response->status) + "\r\n";
  bool has_length = false;
  for (const auto& [k, v] : response->headers) {
    if (lower(k) == "content-length") has_length = true;
    // Dropped because this proxy writes its own Connection header below.
    if (lower(k) == "connection") continue;
    out += k + ": " + v + "\r\n";
  }
  if (!response->content_type.empty()) out += "Content-Type: " + response->content_type + "\r\n";
  if (!has_length)
    out += "Content-Length: " +
           std::to_string(response->file ? response->file->length : response->body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (!response->file && !head_only) out += response->body;
  bool ok = send_all(fd, out) == 0;

  if (file >= 0) {
    std::uint64_t offset = response->file->offset;
    std::uint64_t left = head_only ? 0 : response->file->length;
    char buf[64 * 1024];
    // A file goes out in pieces of up to 64 KiB: 100000 bytes are sent as 65536 and then 34464.
    // For HEAD left is 0, so the loop is skipped.
    while (ok && left > 0 && !stopping) {
      ssize_t n =
          ::pread(file, buf, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buf)),
                  static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the file shrank: the peer sees a short body
      ok = send_all(fd, {buf, static_cast<std::size_t>(n)}) == 0;
      offset += static_cast<std::uint64_t>(n);
      left -= static_cast<std::uint64_t>(n);
    }
    ::close(file);
  }
}

void AssetProxy::State::accept_loop(const std::shared_ptr<State>& self) {
  while (!stopping) {
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors, accept would fail again at once; the pause keeps the loop from
        // spinning until some connection closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return;  // the socket was shut down
    }
    // Held until the new thread is stored in its entry. A quick worker needs this mutex to mark
    // itself done, so an entry marked -1 always has a thread to join.
    std::lock_guard lock(mutex);
    // Workers that finished are joined here so the list stays small.
    for (auto it = clients.begin(); it != clients.end();) {
      if (it->first == -1) {
        it->second.join();
        it = clients.erase(it);
      } else {
        ++it;
      }
    }
    clients.emplace_back(fd, std::thread());
    auto entry = std::prev(clients.end());
    entry->second = std::thread([this, self, fd, entry] {
      serve(fd, self);
      // Closing and marking happen under one lock, so the destructor never shuts down a descriptor
      // number that is already closed and perhaps reused.
      std::lock_guard done(mutex);
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
      entry->first = -1;
    });
  }
}

Result<std::unique_ptr<AssetProxy>> AssetProxy::start(MainLoop& loop, HostLookup host) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return make_error("asset proxy: cannot create a socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then writes the chosen one back into
  // addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return make_error("asset proxy: cannot listen on the loopback interface");
  }
  auto state = std::make_shared<State>();
  state->loop = &loop;
  state->host = std::move(host);
  state->secret = random_hex(16);
  const std::string credentials = std::string(kProxyUser) + ":" + state->secret;
  gchar* encoded =
      g_base64_encode(reinterpret_cast<const guchar*>(credentials.data()), credentials.size());
  // The complete header value is built once, so a request's credentials are compared as a whole
  // string without being decoded.
  state->expected_auth = std::string("Basic ") + encoded;
  g_free(encoded);
  state->listen_fd = fd;
  state->acceptor = std::thread([raw = state.get(), state] { raw->accept_loop(state); });
  return std::unique_ptr<AssetProxy>(new AssetProxy(std::move(state), ntohs(addr.sin_port)));
}

AssetProxy::AssetProxy(std::shared_ptr<State> state, std::uint16_t port)
    : state_(std::move(state)), port_(port) {}

AssetProxy::~AssetProxy() {
  // The flag comes first, then the shutdown that wakes accept. Joining the acceptor before
  // touching the client list means no new worker can appear in it.
  state_->stopping = true;
  ::shutdown(state_->listen_fd, SHUT_RDWR);
  if (state_->acceptor.joinable()) state_->acceptor.join();
  ::close(state_->listen_fd);
  std::list<std::pair<int, std::thread>> clients;
  {
    std::lock_guard lock(state_->mutex);
    for (auto& [fd, worker] : state_->clients)
      if (fd != -1) ::shutdown(fd, SHUT_RDWR);  // wakes a worker blocked in send
    // Moved out so the joins happen without the mutex: each worker must take it to finish, and
    // joining under the lock would deadlock. The workers' iterators stay valid across the swap.
    clients.swap(state_->clients);
  }
  for (auto& [fd, worker] : clients) worker.join();
}

std::string AssetProxy::proxy_uri() const {
  return std::string("http://") + kProxyUser + ":" + state_->secret +
         "@127.0.0.1:" + std::to_string(port_);
}

}  // namespace nolu::platform::gtk
