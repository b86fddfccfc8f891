#pragma once
// A whole HTTPS answer held in memory, for the plugins (page fetches,
// updates), through the program's one HTTP client.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/http_client.h"
#include "common/result.h"

namespace nolu::shell::https {

using Headers = HttpHeaders;
using Url = nolu::Url;

// An absolute https URL with a host; anything else is an error.
Result<Url> parse_url(std::string_view text);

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

inline constexpr const char* kCancelled = kRequestCancelled;

Result<Response> fetch(const Url& url, const Request& request);

}  // namespace nolu::shell::https
