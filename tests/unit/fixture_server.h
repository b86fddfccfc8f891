/*
 * Starts a Node server as a child process and hands tests the port and URLs to reach it. The first
 * get() runs the whole of start(): it checks the tools and host names, makes the certificates and
 * media, spawns the server and reads the port from its first output line. Any step that fails
 * leaves port_ at 0 and a reason in why_, which is what ok() and why() report. stop() undoes the
 * spawn, and runs either at exit or when the server never announced a port.
 */
#pragma once
// The loopback HTTPS fixture server (tests/fixtures/server/server.mjs) as a
// child process on a free port, for tests that need real TLS. One per test
// process, started on first use and stopped at exit.
//
//   FixtureServer* server = FixtureServer::get();
//   if (!server->ok()) GTEST_SKIP() << server->why();
//   server->url("media.nolu.test", "/videos/x.mp4")
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable; start() copies it for the child.
extern char** environ;

namespace nolu::testing {

class FixtureServer {
 public:
  static FixtureServer* get() {
    // A function-local static is initialised once, even when several threads arrive together. The
    // object is never deleted, so it is still there for the exit handler.
    static FixtureServer* server = [] {
      auto* s = new FixtureServer();
      std::atexit([] { get()->stop(); });
      return s;
    }();
    return server;
  }

  // port_ is set only as the last step of start(), so this one test covers every way of failing.
  bool ok() const { return port_ > 0; }
  const std::string& why() const { return why_; }
  int port() const { return port_; }

  static std::filesystem::path source_dir() { return NOLU_SOURCE_DIR; }
  static std::filesystem::path state_dir() { return source_dir() / "tests/fixtures/state"; }
  static std::filesystem::path ca_file() { return state_dir() / "ca.pem"; }
  static std::filesystem::path media_dir() { return state_dir() / "media"; }

  std::string origin(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_);
  }
  std::string url(const std::string& host, const std::string& path) const {
    return origin(host) + path;
  }

  // May be called again after a failed start or at exit: both handles are reset to -1, so a second
  // call does nothing.
  void stop() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child, so it does not stay behind as a zombie; the status itself is not
    // used.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  FixtureServer() { start(); }

  static bool resolves_to_loopback(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    // Only the first IPv4 address is looked at, and it must be exactly 127.0.0.1. INADDR_LOOPBACK
    // is in host byte order, hence the ntohl.
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool loopback = ntohl(in->sin_addr.s_addr) == INADDR_LOOPBACK;
    freeaddrinfo(found);
    return loopback;
  }

  static bool hosts_ready() {
    for (const char* name : {"catalog.nolu.test", "media.nolu.test", "updates.nolu.test"})
      if (!resolves_to_loopback(name)) return false;
    return true;
  }

  // Gives back the raw status from std::system, which callers only compare with 0. Output is
  // discarded, so why_ has to carry the explanation.
  static int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
  }

  void start() {
    const std::string root = source_dir().string();
    if (run("command -v node") != 0) {
      why_ = "node is not installed (scripts/install-deps.sh installs it)";
      return;
    }
    // The script's own status is ignored, because the second lookup decides whether the names now
    // work.
    if (!hosts_ready()) run("bash '" + root + "/scripts/hosts.sh'");
    if (!hosts_ready()) {
      why_ =
          "catalog/media/updates.nolu.test do not resolve to 127.0.0.1: run scripts/hosts.sh as "
          "root";
      return;
    }
    if (run("bash '" + root + "/tests/fixtures/server/make-ca.sh'") != 0 ||
        run("bash '" + root + "/tests/fixtures/media/make-media.sh'") != 0) {
      why_ =
          "making the fixture CA or media failed (tests/fixtures/server/make-ca.sh, "
          "media/make-media.sh)";
      return;
    }

    // In each pair, index 0 is the read end and 1 the write end: out carries the server's stdout
    // to us, in is its stdin.
    int out[2];
    int in[2];
    // Close-on-exec keeps the original descriptors out of the server. The copies made by dup2 onto
    // 0 and 1 do not inherit the flag, so those stay open. An inherited write end of stdin would
    // keep end-of-file from ever arriving.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
      why_ = "pipe failed";
      return;
    }
    // The server's stdin is a pipe we never write: when this process ends,
    // however it ends, the server sees end-of-file and exits.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<std::string> env_text;
    // An inherited port setting is dropped, so the one appended below is the only one the child
    // sees.
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("NOLU_FIXTURE_PORT=", 0) != 0) env_text.emplace_back(*e);
    env_text.emplace_back("NOLU_FIXTURE_PORT=0");
    env_text.emplace_back("NOLU_FIXTURE_STDIN_LIFETIME=1");
    // Holds pointers into env_text, so it is filled only once that vector has stopped growing; a
    // reallocation would leave them dangling.
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string node = "node";
    std::string script = root + "/tests/fixtures/server/server.mjs";
    char* argv[] = {node.data(), script.data(), nullptr};
    const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv, envp.data());
    // The parent now closes the child's two ends. If it kept the write end of stdout, a server
    // that died early would never show up as end-of-file in the read loop.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    stdin_ = in[1];
    if (spawned != 0) {
      ::close(out[0]);
      pid_ = -1;
      why_ = "cannot start node";
      return;
    }

    // The first line is {"port":N}; give up after 30 s or when it exits.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
      // Worked out afresh each round, so output arriving in small pieces cannot stretch the 30 s
      // limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      // A read may return only part of the line, so pieces are collected until the newline shows
      // up.
      line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"(\{"port":(\d+)\})"))) {
      why_ = "the fixture server did not start (see its stderr above)";
      // The child may still be running, for instance when the deadline passed, so it is ended and
      // reaped here.
      stop();
      return;
    }
    port_ = std::stoi(m[1]);
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
  std::string why_;
};

}  // namespace nolu::testing
