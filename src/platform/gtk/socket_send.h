#pragma once
// Sends all of data on a stream socket. A peer that went away gives an
// error, never SIGPIPE; false when not everything went out.
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

namespace nolu::platform::gtk {

inline bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace nolu::platform::gtk
