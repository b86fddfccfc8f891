#pragma once
// One HTTPS request with libcurl for the plugins (page fetches, updates).
// The URL is parsed once into a CURLU handle and that same handle is what
// libcurl fetches, so the host that was checked is the host reached.
// Redirects are followed here, not by libcurl: every hop is resolved,
// required to be https and handed to the caller's check before it is asked.
// Error texts name the host, never the whole URL (queries may hold tokens).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

typedef struct Curl_URL CURLU;

namespace nolu::https {

class Url {
 public:
  // An absolute https URL with a host; anything else is an error.
  static Result<Url> parse(std::string_view text);

  Url(Url&&) noexcept = default;
  Url& operator=(Url&&) noexcept = default;
  ~Url();

  const std::string& text() const { return text_; }  // as libcurl will send it
  const std::string& host() const { return host_; }  // lower case
  CURLU* handle() const { return handle_.get(); }
  // A redirect's Location, resolved against this URL; https only.
  Result<Url> resolve(std::string_view location) const;

 private:
  struct Free {
    void operator()(CURLU* h) const;
  };
  Url() = default;
  static Result<Url> adopt(CURLU* handle);
  std::unique_ptr<CURLU, Free> handle_;
  std::string text_;
  std::string host_;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";  // "GET" or "HEAD"
  Headers headers;
  std::size_t max_body = 20u << 20;
  int max_redirects = 5;
  std::chrono::seconds timeout{60};
  std::string extra_ca_file;  // trusted besides the system's CAs when set
  // Asked before a redirect is followed; its error ends the request.
  std::function<Status(const Url& next)> allow_redirect;
  // Set from another thread to abort the request.
  std::shared_ptr<const std::atomic<bool>> cancelled;
};

struct Response {
  long status = 0;
  std::string status_text;  // "" over HTTP/2, which has none
  Headers headers;          // of the last hop, names in lower case
  std::string url;          // the last hop's URL
  std::string body;
};

inline constexpr const char* kCancelled = "request cancelled";

Result<Response> fetch(Url url, const Request& request);

}  // namespace nolu::https
