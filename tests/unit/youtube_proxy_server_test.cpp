// The embed-page server over real loopback sockets.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <thread>

#include "common/socket_send.h"
#include "youtube_proxy/commands.h"
#include "youtube_proxy/embed_server.h"

namespace nolu::youtube_proxy {
namespace {

using namespace std::chrono_literals;

// The servers are started with these origins and the expected pages are rendered with them, so
// both sides of a comparison agree.
const EmbedOrigins kOrigins{"https://www.youtube.com", "nolu://localhost"};

// Returns a blocking socket that the caller must close, or -1 when no connection was made; in that
// case nothing is left open.
int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes (a reset counts as closed);
// nullopt when it neither answers nor closes within bound.
std::optional<std::string> read_to_end(int fd, std::chrono::milliseconds bound = 20s) {
  std::string out;
  // One deadline covers the whole reply. A limit on each read alone would let a server that sends
  // a byte now and then hold the test forever.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    // Zero from poll means the time ran out and a negative value means an error; both are reported
    // as no proper end.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[8192];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // A reset can follow a complete reply when the server closes with request bytes still unread,
    // as with requests longer than its first read. What has arrived so far is therefore returned.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return out;
    if (n < 0) return std::nullopt;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// One request on a fresh connection: the whole answer.
std::optional<std::string> exchange(std::uint16_t port, std::string_view request) {
  const int fd = connect_to(port);
  if (fd < 0) return std::nullopt;
  // The outcome of the send is not looked at: the server may answer and close before it has taken
  // the whole request, and the reply is what counts.
  send_all(fd, request);
  auto reply = read_to_end(fd);
  ::close(fd);
  return reply;
}

// Waits for state that other threads change, such as the counters of the server. The condition is
// tried before the clock is looked at, so it is tested at least once even with a tiny bound.
template <class Fn>
bool eventually(Fn done, std::chrono::milliseconds bound = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Collects log lines under a mutex, because the server may log from its own threads while the test
// counts. The sink holds a pointer to this object, so it must outlive the server: the tests
// declare the log first, which destroys it last.
struct LogLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    };
  }
  // Counts lines equal to the whole text; a line that merely contains it does not count.
  std::size_t count(const std::string& line) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
};

// A failed start is recorded here and gives nullptr, so every caller has to check the pointer
// before using it.
std::unique_ptr<EmbedPageServer> start_server(LogLines& log,
                                              std::chrono::milliseconds io_timeout = 5000ms) {
  EmbedServerOptions options;
  options.origins = kOrigins;
  options.io_timeout = io_timeout;
  options.log = log.sink();
  auto server = EmbedPageServer::start(std::move(options));
  EXPECT_TRUE(server) << server.error();
  return server ? std::move(server.value()) : nullptr;
}

// The expected page is rendered with the origin of the running server, since its port is known
// only after the start and is written into the page.
std::string page_reply(const EmbedPageServer& server, const std::string& id,
                       const std::string& query) {
  const std::string body = render_embed_page(server.origin(), id, query, kOrigins);
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) +
         "\r\nCache-Control: no-store\r\nReferrer-Policy: origin\r\nConnection: close\r\n\r\n" +
         body;
}

std::string plain_reply(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nCache-Control: no-store\r\nReferrer-Policy: origin\r\nConnection: close\r\n\r\n" +
         body;
}

TEST(EmbedServer, EveryReplyByteForByte) {
  LogLines log;
  auto server = start_server(log);
  ASSERT_TRUE(server);
  // The pattern fixes the host to the IPv4 loopback address; the next check ties the number to the
  // port really in use.
  EXPECT_TRUE(std::regex_match(server->origin(), std::regex(R"(http://127\.0\.0\.1:\d+)")));
  EXPECT_EQ(server->origin(), "http://127.0.0.1:" + std::to_string(server->port()));

  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {"GET /youtube-embed/abcdefghijk HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       page_reply(*server, "abcdefghijk", "")},
      {"GET /youtube-embed/dQw4w9WgXcQ?autoplay=1&origin=x&&mute=1 HTTP/1.1\r\n\r\n",
       page_reply(*server, "dQw4w9WgXcQ", "autoplay=1&origin=x&&mute=1")},
      {"GET /youtube-embed/abc HTTP/1.1\r\n\r\n",
       plain_reply("400 Bad Request", "invalid video id")},
      {"GET /youtube-embed/abcdefghijk/ HTTP/1.1\r\n\r\n",
       plain_reply("400 Bad Request", "invalid video id")},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", plain_reply("404 Not Found", "not found")},
      {"GET\r\n\r\n", plain_reply("404 Not Found", "not found")},
      {"POST /youtube-embed/abcdefghijk HTTP/1.1\r\n\r\n",
       plain_reply("405 Method Not Allowed", "method not allowed")},
      {"\r\n", plain_reply("405 Method Not Allowed", "method not allowed")},
      // Judged by the first read: 5000 spaces leave no words in it.
      {std::string(5000, ' ') + "GET /youtube-embed/abcdefghijk HTTP/1.1\r\n\r\n",
       plain_reply("405 Method Not Allowed", "method not allowed")},
  };
  for (const auto& c : cases) {
    // Each request gets a connection of its own, because every reply announces Connection: close
    // and the end of the stream marks the end of the answer.
    auto reply = exchange(server->port(), c.request);
    ASSERT_TRUE(reply.has_value()) << c.request.substr(0, 60);
    EXPECT_EQ(*reply, c.reply) << c.request.substr(0, 60);
  }

  // A long query is cut where the first read ends; the page still comes.
  const std::string long_request =
      "GET /youtube-embed/abcdefghijk?q=" + std::string(6000, 'a') + " HTTP/1.1\r\n\r\n";
  auto long_reply = exchange(server->port(), long_request);
  ASSERT_TRUE(long_reply.has_value());
  EXPECT_EQ(long_reply->rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  // Fewer than 4096 of the 6000 letters in a row may reach the page, which shows that the tail of
  // the request was not read.
  EXPECT_EQ(long_reply->find(std::string(4096, 'a')), std::string::npos);
}

TEST(EmbedServer, SilentAndEmptyClientsGetNoReply) {
  LogLines log;
  // The short time-out lets the silent client below be dropped after 200 ms instead of the default
  // five seconds.
  auto server = start_server(log, 200ms);
  ASSERT_TRUE(server);

  // Only the sending side is shut down. The server sees the end of the input at once, while this
  // side can still read whatever it might answer.
  const int closes_at_once = connect_to(server->port());
  ASSERT_GE(closes_at_once, 0);
  ::shutdown(closes_at_once, SHUT_WR);
  // An empty string means closed without a reply; nullopt would mean that the connection was left
  // hanging.
  EXPECT_EQ(read_to_end(closes_at_once), std::string());
  ::close(closes_at_once);

  const int silent = connect_to(server->port());
  ASSERT_GE(silent, 0);
  EXPECT_EQ(read_to_end(silent), std::string());  // disconnected after the read time-out
  ::close(silent);

  // An ordinary request afterwards shows that neither client has cost the server its ability to
  // answer.
  EXPECT_EQ(exchange(server->port(), "GET /x\r\n\r\n"), plain_reply("404 Not Found", "not found"));
}

TEST(EmbedServer, MalformedRequestsNeverStopIt) {
  LogLines log;
  auto server = start_server(log, 500ms);
  ASSERT_TRUE(server);
  // The fixed seed repeats the same draws on each run of one build, so the round named in a
  // failure can be reached again.
  std::mt19937 random(20240611);
  const std::vector<std::string> seeds = {
      "GET /youtube-embed/abcdefghijk?autoplay=1 HTTP/1.1\r\nHost: x\r\n\r\n",
      "POST / HTTP/1.0\r\n\r\n",
      "GET /youtube-embed/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 HTTP/1.1\r\n",
  };
  // The first group is the status and the second the declared length. The pattern stops at the
  // blank line, so the body is left over to be measured.
  const std::regex head(
      R"(HTTP/1\.1 (200 OK|400 Bad Request|404 Not Found|405 Method Not Allowed)\r\nContent-Type: [^\r]+\r\nContent-Length: (\d+)\r\nCache-Control: no-store\r\nReferrer-Policy: origin\r\nConnection: close\r\n\r\n)");
  for (int round = 0; round < 300; ++round) {
    std::string request = seeds[random() % seeds.size()];
    switch (random() % 4) {
      case 0:  // random bytes over the request
        for (int i = 0, n = static_cast<int>(random() % 8) + 1; i < n; ++i)
          request[random() % request.size()] = static_cast<char>(random() % 256);
        break;
      case 1:  // random bytes inserted
        // What goes in is a run of 0 to 63 copies of one random byte, at a place before the last
        // byte of the request.
        request.insert(random() % request.size(),
                       std::string(random() % 64, static_cast<char>(random() % 256)));
        break;
      case 2:  // cut short
        // The + 1 keeps at least one byte. An empty request would get no reply, and the check for
        // a reply head below would fail.
        request.resize(random() % request.size() + 1);
        break;
      default: {  // pure noise, sometimes beyond one read
        request.assign(random() % 6000 + 1, '\0');
        for (char& c : request) c = static_cast<char>(random() % 256);
      }
    }
    auto reply = exchange(server->port(), request);
    ASSERT_TRUE(reply.has_value()) << "round " << round << " hung";
    std::smatch m;
    // A search is used because the body follows the head, and position 0 makes sure that nothing
    // comes before it.
    ASSERT_TRUE(std::regex_search(*reply, m, head) && m.position(0) == 0) << "round " << round;
    // The declared length must equal the size of the whole reply less the size of its head.
    EXPECT_EQ(std::stoul(m[2]), reply->size() - static_cast<std::size_t>(m.length(0)))
        << "round " << round;
  }
  // Clients that vanish before reading the answer.
  for (int i = 0; i < 20; ++i) {
    const int fd = connect_to(server->port());
    ASSERT_GE(fd, 0);
    send_all(fd, "GET /youtube-embed/abcdefghijk HTTP/1.1\r\n\r\n");
    // Lingering switched on with a time of zero makes close send a reset instead of an orderly
    // end, so the server may find the connection broken while it reads or writes.
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
  }
  EXPECT_EQ(exchange(server->port(), "GET /youtube-embed/abcdefghijk HTTP/1.1\r\n\r\n"),
            page_reply(*server, "abcdefghijk", ""));
}

TEST(EmbedServer, FullQueueClosesTheConnectionAtOnce) {
  LogLines log;
  // Sixty seconds is longer than any single wait in this test, so the read time-out does not free
  // a worker while the queue is being filled.
  auto server = start_server(log, 60s);  // silent clients hold their worker
  ASSERT_TRUE(server);
  // Eight silent clients occupy the workers, then 32 more fill the queue.
  std::vector<int> silent;
  // Failed connections are stored as -1 and checked later, since the queue is to be filled without
  // a pause.
  auto connect_silent = [&](int n) {
    for (int i = 0; i < n; ++i) silent.push_back(connect_to(server->port()));
  };
  connect_silent(8);
  // The eight must have left the queue before more arrive. Otherwise they would still take up
  // places, and some of the next 32 could be dropped.
  ASSERT_TRUE(eventually([&] { return server->accepted() == 8 && server->queued() == 0; }));
  connect_silent(32);
  for (int fd : silent) ASSERT_GE(fd, 0);
  // 8 clients with the workers and 32 waiting make 40 accepted, and the queue is now exactly full.
  ASSERT_TRUE(eventually([&] { return server->accepted() == 40 && server->queued() == 32; }))
      << "accepted " << server->accepted() << ", queued " << server->queued();

  const int extra = connect_to(server->port());
  ASSERT_GE(extra, 0);
  send_all(extra, "GET /youtube-embed/abcdefghijk HTTP/1.1\r\n\r\n");
  // The connection itself succeeds, but it is closed without an answer even though a valid request
  // was sent.
  EXPECT_EQ(read_to_end(extra), std::string());
  ::close(extra);
  EXPECT_EQ(log.count("[youtube_proxy] dropped connection: sending on a full channel"), 1u);

  for (int fd : silent) ::close(fd);  // the workers see the ends and go on
  // The queue has to drain first, or the request below could itself be dropped.
  EXPECT_TRUE(eventually([&] { return server->queued() == 0; }));
  EXPECT_EQ(exchange(server->port(), "GET /youtube-embed/abcdefghijk HTTP/1.1\r\n\r\n"),
            page_reply(*server, "abcdefghijk", ""));
}

TEST(EmbedServer, TwoHundredConcurrentConnectionsAreServedOrClosed) {
  LogLines log;
  auto server = start_server(log);
  ASSERT_TRUE(server);
  const std::string request = "GET /youtube-embed/abcdefghijk?mute=1 HTTP/1.1\r\n\r\n";
  const std::string expected = page_reply(*server, "abcdefghijk", "mute=1");

  std::vector<int> clients;
  // All clients connect and send before any reply is read, so that they load the server together.
  for (int i = 0; i < 200; ++i) {
    const int fd = connect_to(server->port());
    ASSERT_GE(fd, 0) << i;
    send_all(fd, request);  // may fail on a connection already dropped
    clients.push_back(fd);
  }
  int served = 0, dropped = 0;
  for (int fd : clients) {
    auto reply = read_to_end(fd);
    ASSERT_TRUE(reply.has_value()) << "a connection hung";
    if (reply->empty())
      ++dropped;
    else if (*reply == expected)
      ++served;
    else
      ADD_FAILURE() << "unexpected reply: " << reply->substr(0, 80);
    ::close(fd);
  }
  // Workers empty the queue while clients arrive, so the number of drops differs from run to run.
  // Only the sum is fixed: each client gets either the complete page or a plain close.
  EXPECT_EQ(served + dropped, 200);
  EXPECT_GT(served, 0);
  // Each dropped connection leaves exactly one log line, so the log must agree with what the
  // clients saw.
  EXPECT_EQ(log.count("[youtube_proxy] dropped connection: sending on a full channel"),
            static_cast<std::size_t>(dropped));
  EXPECT_EQ(exchange(server->port(), request), expected);
}

// Counts the threads of this process by kernel name. Linux lists one directory per thread here,
// and its comm file holds the name. A thread that ends between the listing and the reading is
// counted under an empty name, which the callers do not ask for.
std::map<std::string, int> thread_names() {
  std::map<std::string, int> names;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    ++names[name];
  }
  closedir(dir);
  return names;
}

TEST(EmbedServer, ThreadsAndStop) {
  const auto before = thread_names();  // a process-wide server may run already
  // Looks names up with find because the maps are const and a missing name has to count as zero.
  auto count = [](const std::map<std::string, int>& names, const std::string& name) {
    auto it = names.find(name);
    return it == names.end() ? 0 : it->second;
  };
  LogLines log;
  auto server = start_server(log);
  ASSERT_TRUE(server);
  // Expects eight workers, w0 to w7, and one thread without a suffix, each counted as one more
  // than before the start.
  auto started = [&](const std::map<std::string, int>& names) {
    for (int i = 0; i < 8; ++i) {
      const std::string name = "nolu-ytproxy-w" + std::to_string(i);
      if (count(names, name) != count(before, name) + 1) return false;
    }
    return count(names, "nolu-ytproxy") == count(before, "nolu-ytproxy") + 1;
  };
  // The names are polled because a new thread may not carry its name yet when start returns.
  EXPECT_TRUE(eventually([&] { return started(thread_names()); }));

  // A worker busy with a silent client does not hold up stop.
  const int silent = connect_to(server->port());
  ASSERT_GE(silent, 0);
  // Waits until a worker has really taken the silent client, so that stop is called while that
  // worker is busy.
  ASSERT_TRUE(eventually([&] { return server->accepted() == 1 && server->queued() == 0; }));
  server->stop();
  ::close(silent);
  // After stop nothing listens on the port any more, so connecting must fail and give -1.
  EXPECT_LT(connect_to(server->port()), 0);
}

// Both calls must give the same origin, port included, so the second one finds the running server
// instead of starting another. This server belongs to the process and not to the test, which is
// why the thread test compares with counts taken beforehand.
TEST(YoutubeProxyOrigin, StartedOnceForTheProcess) {
  shell::Deployment deployment;
  deployment.youtube_web_host = "www.youtube.com";
  auto first = youtube_proxy_origin(deployment);
  ASSERT_TRUE(first) << first.error();
  auto second = youtube_proxy_origin(deployment);
  ASSERT_TRUE(second);
  EXPECT_EQ(first.value(), second.value());
  // The port follows the last colon; searching from the front would find the one after "http".
  const std::uint16_t port =
      static_cast<std::uint16_t>(std::stoi(first.value().substr(first.value().rfind(':') + 1)));
  auto reply = exchange(port, "GET /youtube-embed/abcdefghijk HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  // The page must carry the origin handed to the caller, in its percent-encoded form, as the
  // origin parameter of the player.
  EXPECT_NE(reply->find("origin=" + percent_encode(first.value())), std::string::npos);
  EXPECT_NE(reply->find("const PARENT_ORIGIN = \"nolu://localhost\";"), std::string::npos);
}

}  // namespace
}  // namespace nolu::youtube_proxy
