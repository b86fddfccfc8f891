/*
 * Fetches URLs for pages and hands out the answer in steps. "fetch" checks the arguments and the
 * scope, files an entry under a new id and starts a detached thread; "fetch_send" gives the status
 * and headers, at once or when the thread ends; "fetch_read_body" gives the body and removes the
 * entry. The entries sit behind one mutex in a block the threads co-own. Replies run after the
 * lock is released, so one that calls back into the plugin does not deadlock.
 */
#include "shell/plugins/http.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/text.h"
#include "shell/plugins/args.h"
#include "shell/plugins/https_fetch.h"
#include "shell/shell.h"

namespace nolu::shell {
namespace {

using namespace plugin_args;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kName = "http";
constexpr const char* kScopeId = "http|fetch";
// 20 * 1048576 = 20971520 bytes, set as the body limit of each request.
constexpr std::size_t kMaxBody = 20u << 20;
constexpr std::size_t kMaxInFlight = 8;
// Compared with all stored entries, while kMaxInFlight counts only unfinished ones. With 3 running
// and 29 unread, the total of 32 refuses the next fetch.
constexpr std::size_t kMaxKept = 32;
// Answers nobody came back for are dropped after this.
constexpr std::chrono::minutes kKeepUnread{2};

// One request, shared by the plugin's calls and its thread. Once filed, done, result, waiting and
// finished are used under Fetches::mutex; cancelled is atomic because the running request holds it
// too. result is empty until done is true, so test done first.
struct Fetch {
  std::string window;
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  bool done = false;
  std::optional<Result<https::Response>> result;
  std::vector<Reply> waiting;  // fetch_send calls made before the answer came
  Clock::time_point finished{};
};

// Shared with the request threads, which may outlive the plugin.
struct Fetches {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::shared_ptr<Fetch>> by_id;
};

bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

using text::lower;

// Headers that decide how the request is framed or routed stay libcurl's.
bool reserved_header(const std::string& name) {
  static const char* const kReserved[] = {
      "host", "content-length", "transfer-encoding", "connection",          "upgrade",
      "te",   "trailer",        "keep-alive",        "proxy-authorization", "proxy-connection"};
  // Header names ignore case, so "Host" must match "host".
  const std::string n = lower(name);
  for (const char* r : kReserved)
    if (n == r) return true;
  return false;
}

// Takes {"Accept": "text/html"} or [["Accept", "text/html"]]; the list form can also repeat a
// name. args is known to be an object here, because start has already read url from it.
Result<https::Headers> headers_arg(const Json& args, const std::string& cmd) {
  https::Headers out;
  auto it = args.find("headers");
  if (it == args.end() || it->is_null()) return out;
  auto add = [&](const Json& name, const Json& value) -> Status {
    if (!name.is_string() || !value.is_string())
      return make_error("invalid args `headers` for command `" + cmd +
                        "`: names and values must be strings");
    const std::string n = name.get<std::string>();
    const std::string v = value.get<std::string>();
    if (n.empty() || !std::all_of(n.begin(), n.end(), token_char))
      return make_error("invalid header name '" + n + "'");
    // A CR or LF would end the header line and begin another; a NUL would cut the value short
    // wherever it is read as a C string.
    if (v.find_first_of("\r\n", 0) != std::string::npos || v.find('\0') != std::string::npos)
      return make_error("invalid value for header '" + n + "'");
    if (reserved_header(n)) return make_error("the header '" + n + "' cannot be set");
    out.emplace_back(n, v);
    return {};
  };
  if (it->is_object()) {
    for (auto h = it->begin(); h != it->end(); ++h)
      if (Status s = add(Json(h.key()), h.value()); !s) return Error{s.error()};
    return out;
  }
  if (it->is_array()) {
    for (const Json& pair : *it) {
      if (!pair.is_array() || pair.size() != 2)
        return make_error("invalid args `headers` for command `" + cmd +
                          "`: expected [name, value] pairs");
      if (Status s = add(pair[0], pair[1]); !s) return Error{s.error()};
    }
    return out;
  }
  return make_error("invalid args `headers` for command `" + cmd +
                    "`: expected an object or a list of pairs");
}

Json head_json(const https::Response& response, std::uint64_t id) {
  Json headers = Json::array();
  // Pairs in an array keep the order and repeated names such as Set-Cookie, which an object would
  // merge.
  for (const auto& [k, v] : response.headers) headers.push_back(Json::array({k, v}));
  return Json{{"status", response.status},
              {"statusText", response.status_text},
              {"url", response.url},
              {"headers", headers},
              {"rid", id}};
}

std::string base64(const std::string& bytes) {
  // A repeated sodium_init returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return {};
  // The length includes the terminating NUL: 3 bytes need 5, four characters and the NUL.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

class HttpPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }

  // Runs before call() and its argument checks, so a missing or non-string url has to be tolerated
  // here.
  std::string scope_url(std::string_view op, const Json& args) const override {
    if (op != "fetch" || !args.is_object()) return {};
    auto url = args.find("url");
    return url != args.end() && url->is_string() ? url->get<std::string>() : std::string();
  }

  void call(std::string_view op, const CallContext& ctx, Reply reply) override {
    const std::string cmd = command_name(kName, op);
    if (op == "fetch") return reply(start(ctx, cmd));
    if (op != "fetch_send" && op != "fetch_read_body" && op != "fetch_cancel" &&
        op != "fetch_cancel_body")
      return reply(unknown_command(kName, op));

    auto id = id_arg(ctx.args, "rid", cmd);
    if (!id) return reply(Error{id.error()});
    std::unique_lock lock(fetches_->mutex);
    auto it = fetches_->by_id.find(*id);
    // Another window's id gets the same answer as an unknown one, so a page cannot tell that such
    // a fetch exists.
    if (it == fetches_->by_id.end() || it->second->window != ctx.window_label) {
      lock.unlock();
      return reply(make_error("no fetch with id " + std::to_string(*id)));
    }
    // This reference keeps the entry alive when the code below erases it from the map.
    std::shared_ptr<Fetch> fetch = it->second;

    if (op == "fetch_cancel" || op == "fetch_cancel_body") {
      // A running fetch only gets its flag set. Its thread later removes the entry and answers any
      // waiting fetch_send with the cancel error.
      fetch->cancelled->store(true);
      if (fetch->done) fetches_->by_id.erase(it);
      lock.unlock();
      return reply(Json());
    }
    if (op == "fetch_send") {
      if (!fetch->done) {
        // The request thread sends this reply later. It needs the same lock to finish, so it
        // cannot slip in between the test and the push and leave the reply stranded.
        fetch->waiting.push_back(std::move(reply));
        return;
      }
      Result<Json> answer = answer_send(*fetch, *id);
      lock.unlock();
      return reply(std::move(answer));
    }
    // fetch_read_body
    if (!fetch->done || !fetch->result->ok()) {
      lock.unlock();
      return reply(make_error("fetch " + std::to_string(*id) + " has no response to read"));
    }
    // The body is moved out and the entry dropped, so it can be read once; a second read answers
    // "no fetch with id". Encoding waits until the lock is released, as a large body takes time.
    std::string body = std::move(fetch->result->value().body);
    fetches_->by_id.erase(it);
    lock.unlock();
    reply(Json(base64(body)));
  }

 private:
  // Under the lock. A failed fetch is answered once and forgotten.
  Result<Json> answer_send(Fetch& fetch, std::uint64_t id) {
    if (!fetch.result->ok()) {
      Error error{fetch.result->error()};
      fetches_->by_id.erase(id);
      return error;
    }
    return head_json(fetch.result->value(), id);
  }

  Result<Json> start(const CallContext& ctx, const std::string& cmd) {
    auto text = string_arg(ctx.args, "url", cmd);
    if (!text) return Error{text.error()};
    auto method = optional_string_arg(ctx.args, "method", cmd);
    if (!method) return Error{method.error()};
    const std::string verb = method->value_or("GET");
    // The match is exact, so "get" is refused as well.
    if (verb != "GET" && verb != "HEAD")
      return make_error("only GET and HEAD requests are allowed");
    auto headers = headers_arg(ctx.args, cmd);
    if (!headers) return Error{headers.error()};

    auto url = https::parse_url(*text);
    if (!url) return make_error("cannot fetch: " + url.error());
    // Only the "http|fetch" grants travel with the request thread.
    auto scope = std::make_shared<PermissionTable>();
    // Copied into a shared table because the redirect check runs on the request thread, which may
    // outlive the plugin.
    if (auto grants = ctx.shell.config().permissions.commands.find(kScopeId);
        grants != ctx.shell.config().permissions.commands.end())
      scope->commands.insert(*grants);
    // The URL as libcurl will send it must itself be inside the scope.
    if (check_permission(*scope, kScopeId, ctx.window_label, true, url->text()) !=
        PermissionVerdict::Allowed)
      return make_error(std::string(kScopeId) + " not allowed for this URL");

    auto fetch = std::make_shared<Fetch>();
    fetch->window = ctx.window_label;
    std::uint64_t id = 0;
    {
      std::lock_guard lock(fetches_->mutex);
      // Expired answers go before the counting, so abandoned ones do not use up the limit. This is
      // the only place they expire, so without new fetches they stay.
      drop_expired();
      std::size_t in_flight = 0;
      for (const auto& [i, f] : fetches_->by_id) in_flight += f->done ? 0 : 1;
      if (in_flight >= kMaxInFlight) return make_error("too many fetches in flight");
      if (fetches_->by_id.size() >= kMaxKept) return make_error("too many unread fetch responses");
      id = fetches_->next_id++;
      // Filed before the thread starts, so that the thread's own erase finds the entry.
      fetches_->by_id[id] = fetch;
    }

    https::Request request;
    request.method = verb;
    request.headers = std::move(headers.value());
    request.max_body = kMaxBody;
    request.extra_ca_file = ctx.shell.config().deployment.extra_ca_file;
    request.cancelled = fetch->cancelled;
    // Holds a redirect target to the same grants as the first URL. It owns the table and a copy of
    // the label, since ctx is gone when the thread uses them.
    request.allow_redirect = [scope, label = ctx.window_label](const https::Url& next) -> Status {
      if (check_permission(*scope, kScopeId, label, true, next.text()) !=
          PermissionVerdict::Allowed)
        return make_error("a redirect to " + next.host() + " is outside the allowed fetch scope");
      return {};
    };
    // Nothing joins this thread, so run is static and gets shared ownership of all it touches.
    std::thread(run, fetches_, fetch, id, std::move(url.value()), std::move(request)).detach();
    return Json(id);
  }

  static void run(std::shared_ptr<Fetches> fetches, std::shared_ptr<Fetch> fetch, std::uint64_t id,
                  https::Url url, https::Request request) {
    Result<https::Response> result = make_error(std::string(https::kCancelled));
    try {
      result = https::fetch(std::move(url), request);
    } catch (const std::exception& e) {
      result = make_error(std::string("fetch failed: ") + e.what());
    }
    std::vector<Reply> waiting;
    Result<Json> answer = Json();
    {
      std::lock_guard lock(fetches->mutex);
      fetch->done = true;
      fetch->finished = Clock::now();
      // A cancel that arrives just as the transfer completes still wins: the finished response is
      // replaced by the cancel error.
      if (fetch->cancelled->load()) result = make_error(https::kCancelled);
      fetch->result = std::move(result);
      // Taken out under the lock, called after it.
      waiting.swap(fetch->waiting);
      if (fetch->result->ok()) {
        // A success keeps its entry, because the body is still to be read.
        answer = head_json(fetch->result->value(), id);
      } else {
        // When nobody is waiting, a failure that was not cancelled stays stored for a later
        // fetch_send.
        answer = Error{fetch->result->error()};
        // Nobody needs a failure twice, and a cancelled one is gone for good.
        if (!waiting.empty() || fetch->cancelled->load()) fetches->by_id.erase(id);
      }
    }
    for (Reply& reply : waiting) reply(answer);
  }

  // Under the lock.
  void drop_expired() {
    const auto now = Clock::now();
    // A running fetch is kept however old it is, since finished has no meaning until done is set.
    for (auto it = fetches_->by_id.begin(); it != fetches_->by_id.end();) {
      if (it->second->done && now - it->second->finished > kKeepUnread)
        it = fetches_->by_id.erase(it);
      else
        ++it;
    }
  }

  std::shared_ptr<Fetches> fetches_ = std::make_shared<Fetches>();
};

}  // namespace

std::unique_ptr<Plugin> make_http_plugin() { return std::make_unique<HttpPlugin>(); }

}  // namespace nolu::shell
