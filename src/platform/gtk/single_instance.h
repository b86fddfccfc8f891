#pragma once
// One running instance per user and display: the first launch listens on an
// abstract Unix socket, a later launch tells it "reopen" and leaves.
#include <glib.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace nolu::platform::gtk {

class SingleInstance {
 public:
  enum class Role {
    Primary,     // we listen; reopen requests arrive through the handler
    Secondary,   // another instance of this user got "reopen"; this one should leave
    Standalone,  // the name is held by someone we do not trust or cannot reach
  };

  explicit SingleInstance(std::string name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role claim();
  // Main thread. Runs on the main loop for every "reopen" received.
  void set_handler(std::function<void()> handler);
  // Gives the name up (before a relaunch, so the new process can take it).
  void release();

 private:
  struct Connection;
  static gboolean on_accept(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer connection);
  void accept_one();
  void read_from(Connection* connection);
  void drop(Connection* connection);

  std::string name_;
  int listen_fd_ = -1;
  guint listen_source_ = 0;
  std::set<Connection*> connections_;
  std::function<void()> handler_;
};

}  // namespace nolu::platform::gtk
