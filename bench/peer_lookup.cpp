// Benchmark (not a test): the asset proxy's own-user check of one loopback
// connection, by the kernel's socket diagnostics, against a scan of
// /proc/net/tcp as the baseline, with few and with many sockets open.
//   nolu_bench_peer_lookup [connections, default 8000] [lookups, default 200]
// Prints microseconds per look-up and the ratios; the diagnostics' cost
// should not grow with the socket count (growth ratio near 1).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/socket_owner.h"

namespace {

std::string hex_endpoint(const sockaddr_in& a) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(a.sin_addr.s_addr),
                static_cast<unsigned>(ntohs(a.sin_port)));
  return text;
}

// The baseline: read the whole table for the one line.
long scan_uid(int fd) {
  sockaddr_in peer{}, self{};
  socklen_t plen = sizeof peer, slen = sizeof self;
  ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &slen);
  // The ends are swapped because the wanted row is the peer's own socket: its local address is our
  // peer and its remote address is us. Unswapped, the scan would find the row of fd and report
  // that socket's owner.
  const std::string local = hex_endpoint(peer), remote = hex_endpoint(self);
  FILE* table = std::fopen("/proc/net/tcp", "re");
  if (!table) return -1;
  // Stays -1 when no row matches, the same answer as for a table that cannot be opened.
  long uid = -1;
  char line[512];
  while (std::fgets(line, sizeof line, table)) {
    char l[64], r[64];
    unsigned st = 0;
    unsigned long u = 0;
    // Skipped fields do not count towards the result, so a full row gives 4. The heading line
    // stops at the hexadecimal field and is passed over. The widths of 63 leave room for the
    // terminator.
    if (std::sscanf(line, " %*s %63s %63s %x %*s %*s %*s %lu", l, r, &st, &u) != 4) continue;
    if (st != 6 && local == l && remote == r) {
      uid = static_cast<long>(u);
      break;
    }
  }
  std::fclose(table);
  return uid;
}

// Mean wall time of one call; the loop's own cost is included, and lookups is the divisor, so it
// must be above zero.
template <typename F>
double micros_per_call(int lookups, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lookups; ++i) f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
             .count() /
         lookups;
}

// Holds the listener and both ends of each connection open, which keeps their rows in the kernel's
// table while the timings run. It has no destructor: main closes the descriptors.
struct Table {
  int listener = -1;
  sockaddr_in addr{};
  std::vector<int> fds;

  Table() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is still 0 here, so bind picks a free one; getsockname then writes it into addr,
    // where connect_one finds its destination.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 4096) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::perror("listen");
      std::exit(1);
    }
  }
  // One connection, both ends; returns the accepted end.
  int connect_one() {
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes the connection from the listen backlog, so this blocking call returns
    // before accept4 is reached and one thread can serve both ends.
    if (c < 0 || ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::perror("connect");
      std::exit(1);
    }
    int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) {
      std::perror("accept");
      std::exit(1);
    }
    // Two descriptors per connection: 8000 connections need 16000, plus the listener, within the
    // process's limit.
    fds.push_back(c);
    fds.push_back(s);
    return s;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int connections = argc > 1 ? std::atoi(argv[1]) : 8000;
  const int lookups = argc > 2 ? std::atoi(argv[2]) : 200;
  Table table;
  const int probe = table.connect_one();
  // This process opened the other end of probe, so both look-ups must give its effective user id.
  // Checking first keeps a failing look-up from being timed.
  if (nolu::platform::loopback_peer_uid(probe) != ::geteuid() ||
      scan_uid(probe) != static_cast<long>(::geteuid())) {
    std::fprintf(stderr, "[bench] the two look-ups disagree\n");
    return 1;
  }

  // Times both methods on the same probe with the same sockets open, so between two calls the
  // socket count is what changes.
  auto measure = [&](const char* label) {
    const double diag =
        micros_per_call(lookups, [&] { (void)nolu::platform::loopback_peer_uid(probe); });
    const double scan = micros_per_call(lookups, [&] { (void)scan_uid(probe); });
    std::printf("[bench] %-26s diagnostics %9.1f us  table scan %9.1f us\n", label, diag, scan);
    return std::pair{diag, scan};
  };
  const auto few = measure("1 connection:");
  // Starts at 1 because probe is already the first connection.
  for (int i = 1; i < connections; ++i) table.connect_one();
  const std::string many_label = std::to_string(connections) + " connections:";
  const auto many = measure(many_label.c_str());

  std::printf(
      "[bench] growth with the socket count (many / few): diagnostics %.2f, table scan %.2f\n",
      many.first / few.first, many.second / few.second);
  std::printf("[bench] diagnostics / table scan at %d connections: %.4f\n", connections,
              many.first / many.second);
  for (int fd : table.fds) ::close(fd);
  ::close(table.listener);
  return 0;
}
