// The owner of a loopback connection's other end, as the asset proxy asks it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/socket_owner.h"

namespace {

using nolu::platform::loopback_peer_uid;

// Serves as both user and group id for the child process in the last test.
constexpr uid_t kNobody = 65534;

// Listens on loopback for one test. A failed setup is reported but does not stop the constructor,
// so the test goes on and fails in its later checks as well.
struct Listener {
  int fd = -1;
  sockaddr_in addr{};

  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind takes a free one and getsockname writes it back into addr, where
    // connect_client finds it.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      ADD_FAILURE() << "cannot listen on loopback";
  }
  ~Listener() { ::close(fd); }

  // Works before anyone accepts, because the kernel completes the handshake and queues the
  // connection in the backlog of 8. That lets one thread play both ends. The caller closes the
  // descriptor.
  int connect_client() const {
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(c, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      ADD_FAILURE() << "connect";
    return c;
  }
  // Blocks until a connection is queued, so a client must have connected first.
  int accept_one() const { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

TEST(SocketOwner, OwnConnectionIsOursAndOtherSocketsNameNobody) {
  Listener listener;
  // Unrelated connections in the table must not be taken for the one asked about.
  int others[8][2];
  // Accepting right after each connect keeps a single connection in the queue, so both descriptors
  // of a pair belong to the same connection.
  for (auto& pair : others) {
    pair[0] = listener.connect_client();
    pair[1] = listener.accept_one();
  }
  int client = listener.connect_client();
  int served = listener.accept_one();
  EXPECT_EQ(loopback_peer_uid(served), std::optional<uid_t>(::geteuid()));
  // The client's own view: its peer is our accepted socket, also ours.
  EXPECT_EQ(loopback_peer_uid(client), std::optional<uid_t>(::geteuid()));

  int unconnected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int unix_pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, unix_pair), 0);
  // None of these has a TCP peer to look up, and the answer must be nullopt rather than some user
  // id.
  const struct {
    const char* what;
    int fd;
  } none[] = {{"listening socket", listener.fd},
              {"unconnected socket", unconnected},
              {"unix socket", unix_pair[0]},
              {"closed descriptor", -1}};
  for (const auto& c : none) EXPECT_EQ(loopback_peer_uid(c.fd), std::nullopt) << c.what;

  for (int fd : {client, served, unconnected, unix_pair[0], unix_pair[1]}) ::close(fd);
  for (auto& pair : others) ::close(pair[0]), ::close(pair[1]);
}

TEST(SocketOwner, ConnectionOfAnotherUserNamesThatUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Listener listener;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The group ids are dropped first, since a process that has given up root may no longer change
  // them. Leaving through _exit keeps the child out of the test runner's own exit work, and the
  // codes 2, 3 and 4 tell which step failed.
  if (child == 0) {
    // Connect as nobody, then hold the connection until the parent closes it.
    if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(2);
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(c, reinterpret_cast<const sockaddr*>(&listener.addr), sizeof listener.addr) != 0)
      _exit(3);
    char byte = 1;
    // Tells the parent that the connection stands, so its accept will not block.
    if (::write(ready[1], &byte, 1) != 1) _exit(4);
    ::read(c, &byte, 1);
    _exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own write end, so a child that died early makes this read return 0
  // instead of hanging.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  int served = listener.accept_one();
  EXPECT_EQ(loopback_peer_uid(served), std::optional<uid_t>(kNobody));
  ::close(served);
  ::close(ready[0]);
  // Closing served ended the child's blocking read, which lets it exit with 0 and waitpid return.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
