// Random tokens, their comparison, and the socket send helper.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "common/secret.h"
#include "common/socket_send.h"

namespace nolu {
namespace {

TEST(Secret, RandomHexIsFreshLowerCaseHex) {
  const std::string a = random_hex(16);
  const std::string b = random_hex(16);
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(random_hex(0), "");
}

TEST(Secret, EqualSecretComparesTheWholeText) {
  const struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"0123abcd", "0123abcd", true},  {"", "", true},
      {"0123abcd", "0123abce", false},  // last byte
      {"0123abcd", "1123abcd", false},  // first byte
      {"0123abcd", "0123abc", false},   // a prefix
      {"0123abc", "0123abcd", false},  {"", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(equal_secret(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(SocketSend, SendsEverythingThenReportsAGonePeer) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // More than a socket buffer holds, so the send has to loop.
  std::string data(4u << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
  std::string received;
  std::thread reader([&] {
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[1], buf, sizeof buf)) > 0;)
      received.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(send_all(fds[0], data), 0);
  ::shutdown(fds[0], SHUT_WR);
  reader.join();
  EXPECT_TRUE(received == data);

  // The peer is gone: an error, not SIGPIPE ending the tests.
  ::close(fds[1]);
  EXPECT_EQ(send_all(fds[0], "late"), EPIPE);
  EXPECT_EQ(send_all(fds[0], ""), 0);
  ::close(fds[0]);
}

}  // namespace
}  // namespace nolu
