/*
 * Runs one blocking HTTPS request through HttpClient and gathers the answer into a Response.
 * parse_url supplies the https URL with a host that fetch expects, since fetch looks at the scheme
 * of redirects and not of its first URL. The client's callbacks work on fetch's locals by
 * reference, which is why the outcome is put together after client.fetch has returned.
 */
#include "shell/plugins/https_fetch.h"

namespace nolu::shell::https {

Result<Url> parse_url(std::string_view text) {
  auto url = Url::parse(text);
  if (!url) return make_error("not a valid URL");
  if (url->scheme() != "https") return make_error("only https URLs can be fetched");
  if (url->host().empty()) return make_error("the URL has no host");
  return url;
}

Result<Response> fetch(const Url& url, const Request& request) {
  HttpClientOptions options;
  options.timeout = request.timeout;
  options.connect_timeout = std::chrono::seconds(15);
  const HttpClient client(std::move(options));

  Response response;
  bool too_large = false;
  HttpRequest http;
  http.method = request.method == "HEAD" ? HttpRequest::Method::Head : HttpRequest::Method::Get;
  http.extra_ca_file = request.extra_ca_file;
  http.headers = request.headers;
  http.max_redirects = request.max_redirects;
  http.decompress = true;
  // A plain-http hop is refused before the caller's rule is asked.
  std::string from = url.host();
  http.check_redirect = [&](const Url& next) -> Status {
    if (next.scheme() != "https")
      return make_error("a redirect from " + from + " was refused: only https URLs can be fetched");
    if (request.allow_redirect)
      if (Status allowed = request.allow_redirect(next); !allowed) return allowed;
    // Moves on once a hop is allowed, so a later refusal names the host that sent that redirect.
    from = next.host();
    return {};
  };
  http.cancelled = request.cancelled;
  // A length known too large ends the request before its body.
  http.on_head = [&](const HttpHead& head) {
    // An answer with no declared length passes here and is held to the limit by on_body instead.
    too_large = head.length && *head.length > request.max_body;
    return !too_large;
  };
  http.on_body = [&](const char* data, std::size_t size) {
    // Tested before appending, so the body never exceeds max_body: with a limit of 10 and 8 bytes
    // held, a chunk of 2 fits and one of 3 ends the request.
    too_large = response.body.size() + size > request.max_body;
    if (!too_large) response.body.append(data, size);
    return !too_large;
  };

  auto head = client.fetch(url, http);
  // Asked before head, so that a stop made by the callbacks above is reported as a size error.
  if (too_large)
    return make_error("the response from " + url.host() + " is larger than " +
                      std::to_string(request.max_body) + " bytes");
  if (!head) return Error{head.error()};
  response.status = head->status;
  response.status_text = std::move(head->status_text);
  response.headers = std::move(head->headers);
  response.url = std::move(head->url);
  return response;
}

}  // namespace nolu::shell::https
