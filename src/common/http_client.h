#pragma once
// The program's one HTTP client: HTTPS only, whole-request time-out 300 s
// unless built with another. Redirects are followed here, not by libcurl:
// every hop is resolved, required to be https and handed to the caller's
// check before it is asked. Error texts name the host, never the whole URL
// (queries may hold tokens). Thread-safe: each request has its own handle.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace nolu {

// A URL parsed once with libcurl's URL parser; the same handle is what a
// request fetches, so what was checked is what is fetched.
class Url {
 public:
  // An absolute URL with any scheme; the error is the parser's message.
  static Result<Url> parse(std::string_view text);

  Url(const Url& other);
  Url& operator=(const Url& other);
  Url(Url&&) noexcept = default;
  Url& operator=(Url&&) noexcept = default;
  ~Url() = default;

  std::string scheme() const;  // lower-case
  std::string host() const;    // lower-case ASCII, IDN as punycode; "" when none
  std::string text() const;    // the whole URL as the parser writes it
  // A user or password part is present, even an empty one ("https://@host").
  bool has_credentials() const;

  // A redirect's Location (absolute or relative) resolved against this URL.
  Result<Url> resolve(std::string_view location) const;

  CURLU* handle() const { return handle_.get(); }

 private:
  struct Free {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  explicit Url(CURLU* handle) : handle_(handle) {}
  std::string part(CURLUPart which, unsigned flags) const;
  std::unique_ptr<CURLU, Free> handle_;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpClientOptions {
  std::chrono::seconds timeout{300};        // for a whole request, redirects included
  std::chrono::seconds connect_timeout{0};  // libcurl's own when 0
  std::string extra_ca_file;                // also trusted when set (local deployment)
};

// The head of the final (non-redirect) answer.
struct HttpHead {
  long status = 0;
  // The body length when exactly known (Content-Length, HEAD included).
  std::optional<std::uint64_t> length;
  // The body's end is marked (a length, chunked encoding, or HTTP/2 and
  // later), so a connection dropped early fails the request. Otherwise the
  // body ends where the connection closes, and a cut looks like the end.
  bool end_marked = false;
  std::string status_text;  // "" over HTTP/2, which has none
  HttpHeaders headers;      // names in lower case
  std::string url;          // the URL that answered, after any redirects
};

inline constexpr const char* kRequestCancelled = "request cancelled";

struct HttpRequest {
  enum class Method { Get, Head };
  Method method = Method::Get;
  // Extra trusted CA (PEM file) beside the system store; overrides the
  // client's option when not empty.
  std::string extra_ca_file;
  HttpHeaders headers;  // sent with every hop
  int max_redirects = 10;
  // Asks for a compressed body, handed on decoded.
  bool decompress = false;
  // Each redirect target, before it is fetched: an error ends the request
  // with that text. HTTPS is required of every hop in any case.
  std::function<Status(const Url&)> check_redirect;
  // Set from another thread to end the request with kRequestCancelled.
  std::shared_ptr<const std::atomic<bool>> cancelled;
  // The final answer's head. Returning false ends the request there, body
  // unread, and the request succeeds with this head.
  std::function<bool(const HttpHead&)> on_head;
  // Each chunk of the final answer's body as it arrives. Returning false
  // aborts the request (the caller keeps its own reason).
  std::function<bool(const char* data, std::size_t size)> on_body;
};

class HttpClient {
 public:
  // Fails when libcurl cannot be initialised or lacks HTTPS.
  static Result<std::shared_ptr<HttpClient>> build(HttpClientOptions options);

  const HttpClientOptions& options() const { return options_; }

  explicit HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

  // Sends the request, following at most max_redirects redirects (301, 302,
  // 303, 307, 308 with a Location), each an HTTPS URL that passed
  // check_redirect. Answers the final head, or the client's error text.
  Result<HttpHead> fetch(const Url& url, const HttpRequest& request) const;

 private:
  HttpClientOptions options_;
};

}  // namespace nolu
