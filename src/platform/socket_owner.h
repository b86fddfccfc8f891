#pragma once
// Who owns the other end of a loopback TCP connection, asked of the kernel's
// socket-diagnostics interface for that one connection, so the cost does not
// grow with the number of sockets on the machine.
#include <sys/types.h>

#include <optional>

namespace nolu::platform {

// The user id owning the peer socket of the accepted IPv4 connection fd, when
// the peer lives on this machine and the kernel names it; nullopt otherwise
// (not connected, not IPv4, peer gone or only left in TIME_WAIT).
std::optional<uid_t> loopback_peer_uid(int fd);

}  // namespace nolu::platform
