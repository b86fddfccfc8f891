#pragma once
// Sends all of data on a stream socket. A peer that went away gives an
// error, never SIGPIPE.
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace nolu {

// 0 once everything went out, else the errno of the failed send.
inline int send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EPIPE;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace nolu
