/*
 * Finds the user who owns the other end of a connected IPv4 TCP socket on this machine by asking
 * the kernel over netlink. The connection's two addresses are swapped to describe the peer's
 * socket, and the reply must match that pair before its uid is used. Every failure gives no value,
 * so a caller cannot tell an error from a missing socket.
 */
#include "platform/socket_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nolu::platform {
namespace {

constexpr unsigned kTimeWait = 6;  // TCP_TIME_WAIT: a closed twin has no owner

// Owns the netlink descriptor, closing it on every return path; copying is disabled so it is
// closed only once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<uid_t> loopback_peer_uid(int fd) {
  sockaddr_in peer{}, self{};
  socklen_t plen = sizeof peer, slen = sizeof self;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &slen) != 0 ||
      peer.sin_family != AF_INET || self.sin_family != AF_INET)
    return std::nullopt;

  Fd nl(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (nl.get() < 0) return std::nullopt;
  timeval timeout{2, 0};  // the kernel answers at once; never hang a worker on it
  ::setsockopt(nl.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  // Without NLM_F_DUMP the kernel looks up exactly this address pair: the
  // peer's socket has the peer's address as its source and ours as its destination.
  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  request.body.id.idiag_sport = peer.sin_port;
  request.body.id.idiag_dport = self.sin_port;
  std::memcpy(request.body.id.idiag_src, &peer.sin_addr, sizeof peer.sin_addr);
  std::memcpy(request.body.id.idiag_dst, &self.sin_addr, sizeof self.sin_addr);
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(nl.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                    sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return std::nullopt;

  alignas(nlmsghdr) char buffer[8192];
  ssize_t got;
  do {
    got = ::recv(nl.get(), buffer, sizeof buffer, 0);
  } while (got < 0 && errno == EINTR);
  // A receive timeout also ends here, as -1 with EAGAIN.
  if (got <= 0) return std::nullopt;

  // One answer: the socket's description, or an error (ENOENT when there is none).
  int left = static_cast<int>(got);
  for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;
    // The length must cover the whole message before its fields are read.
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
    const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    if (msg->idiag_state == kTimeWait) return std::nullopt;
    // With no connected match the kernel's lookup can settle on a listening socket, whose owner
    // need not be the peer's, so the full pair is compared.
    if (msg->id.idiag_sport != peer.sin_port || msg->id.idiag_dport != self.sin_port ||
        std::memcmp(msg->id.idiag_src, &peer.sin_addr, sizeof peer.sin_addr) != 0 ||
        std::memcmp(msg->id.idiag_dst, &self.sin_addr, sizeof self.sin_addr) != 0)
      return std::nullopt;
    return static_cast<uid_t>(msg->idiag_uid);
  }
  return std::nullopt;
}

}  // namespace nolu::platform
