/*
 * Uses an abstract Unix socket name both as a lock and as a way to reach its holder. claim() tries
 * to bind the name: success makes this process the listener, a name in use makes it a client that
 * sends one line to the holder, and other failures leave it standalone. In the listener the main
 * loop calls on_accept, which keeps a Connection for a peer of the same user, and on_readable,
 * which gathers the line and runs the handler. release() undoes all of this.
 */
#include "platform/gtk/single_instance.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/panic.h"
#include "common/socket_send.h"

namespace nolu::platform::gtk {
namespace {

constexpr char kReopen[] = "reopen";

// The length covers just the bytes in use, since every byte of an abstract name counts, trailing
// zeros included. For "nolu" it is 2 + 1 + 4 = 7.
socklen_t make_address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // Abstract namespace: leading NUL, no file on disk, gone with the process.
  std::size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// Abstract sockets have no file permissions: only talk to our own user.
bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

}  // namespace

struct SingleInstance::Connection {
  SingleInstance* owner;
  int fd;
  guint source;
  std::string received;
};

SingleInstance::SingleInstance(std::string name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Role SingleInstance::claim() {
  sockaddr_un addr;
  socklen_t len = make_address(name_, addr);

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Role::Standalone;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd, 8) == 0) {
    listen_fd_ = fd;
    listen_source_ = g_unix_fd_add(fd, G_IO_IN, &SingleInstance::on_accept, this);
    return Role::Primary;
  }
  // Saved first, because close() may overwrite errno.
  int bind_error = errno;
  ::close(fd);
  if (bind_error != EADDRINUSE) return Role::Standalone;

  int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return Role::Standalone;
  Role role = Role::Standalone;
  if (::connect(client, reinterpret_cast<sockaddr*>(&addr), len) == 0 && peer_is_us(client)) {
    std::string message = std::string(kReopen) + "\n";
    if (send_all(client, message) == 0) role = Role::Secondary;
  }
  ::close(client);
  if (role == Role::Standalone)
    std::fprintf(stderr, "[nolu] single instance unavailable: the name is held by another user\n");
  return role;
}

void SingleInstance::set_handler(std::function<void()> handler) { handler_ = std::move(handler); }

void SingleInstance::release() {
  for (Connection* c : connections_) {
    // The source goes before the descriptor, so the loop never polls a closed or reused number.
    g_source_remove(c->source);
    ::close(c->fd);
    delete c;
  }
  connections_.clear();
  if (listen_source_) g_source_remove(listen_source_);
  listen_source_ = 0;
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

gboolean SingleInstance::on_accept(gint, GIOCondition, gpointer self) {
  return guard_callback([self] {
    static_cast<SingleInstance*>(self)->accept_one();
    return G_SOURCE_CONTINUE;
  });
}

void SingleInstance::accept_one() {
  int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (!peer_is_us(fd)) {
    ::close(fd);
    return;
  }
  // The source needs the Connection as its data, so its id starts at 0 and is filled in next; the
  // loop cannot call on_readable before this method returns.
  auto* c = new Connection{this, fd, 0, {}};
  c->source = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                            &SingleInstance::on_readable, c);
  connections_.insert(c);
}

gboolean SingleInstance::on_readable(gint, GIOCondition, gpointer connection) {
  return guard_callback([connection] {
    auto* c = static_cast<Connection*>(connection);
    c->owner->read_from(c);
    return G_SOURCE_CONTINUE;
  });
}

// Reads until the line ends or the peer hangs up; anything but "reopen" is ignored.
void SingleInstance::read_from(Connection* c) {
  char buffer[64];
  ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
  // Nothing to read yet: the source stays and fires again.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) c->received.append(buffer, static_cast<std::size_t>(n));
  bool line_done = c->received.find('\n') != std::string::npos;
  // Waits for more only while the line is open and under 64 bytes, so a peer that never ends its
  // line cannot grow the buffer without limit.
  if (n > 0 && !line_done && c->received.size() < 64) return;

  // Decided before drop() deletes the connection, which in turn comes before the handler, so a
  // handler that calls release() finds this connection already gone.
  bool reopen = c->received.rfind(kReopen, 0) == 0;
  drop(c);
  if (reopen && handler_) handler_();
}

void SingleInstance::drop(Connection* c) {
  connections_.erase(c);
  g_source_remove(c->source);
  ::close(c->fd);
  delete c;
}

}  // namespace nolu::platform::gtk
