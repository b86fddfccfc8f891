#include "shell/plugins/https_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "common/ca_bundle.h"

namespace nolu::https {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), ascii_lower);
  return s;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

std::optional<std::string> url_part(CURLU* handle, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out = value;
  curl_free(value);
  return out;
}

struct Transfer {
  const Request* request = nullptr;
  Response response;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->response.body.size() + n > t->request->max_body) {
    t->too_large = true;
    return 0;
  }
  t->response.body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") {
    // A new response (an interim one, or the final one) starts.
    t->response.headers.clear();
    const auto first = line.find(' ');
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    t->response.status_text = second == std::string_view::npos ? "" : trim(line.substr(second + 1));
    return n;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0)
    t->response.headers.emplace_back(lower(std::string(line.substr(0, colon))),
                                     trim(line.substr(colon + 1)));
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->request->cancelled && t->request->cancelled->load() ? 1 : 0;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

const std::string* header(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (k == name) return &v;
  return nullptr;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

Result<Response> fetch_once(const Url& url, const Request& request) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return make_error("cannot start a request to " + url.host());
  CURL* c = easy.get();
  Transfer transfer;
  transfer.request = &request;

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return make_error("cannot start a request to " + url.host());
    headers.release();
    headers.reset(next);
  }
  // An unreadable extra file leaves the system's store alone.
  std::shared_ptr<const std::string> bundle;
  if (!request.extra_ca_file.empty())
    if (auto read = ca_bundle_with(request.extra_ca_file)) bundle = read.value();

  curl_easy_setopt(c, CURLOPT_CURLU, url.handle());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Nolu");
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
  if (request.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (bundle) {
    curl_blob blob{const_cast<char*>(bundle->data()), bundle->size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(c);
  if (code == CURLE_ABORTED_BY_CALLBACK) return make_error(kCancelled);
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return make_error("the response from " + url.host() + " is larger than " +
                      std::to_string(request.max_body) + " bytes");
  if (code != CURLE_OK)
    return make_error("network error reaching " + url.host() + ": " + curl_easy_strerror(code));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  transfer.response.url = url.text();
  return std::move(transfer.response);
}

}  // namespace

void Url::Free::operator()(CURLU* h) const { curl_url_cleanup(h); }

Url::~Url() = default;

Result<Url> Url::adopt(CURLU* handle) {
  Url url;
  url.handle_.reset(handle);
  auto scheme = url_part(handle, CURLUPART_SCHEME);
  auto host = url_part(handle, CURLUPART_HOST);
  auto text = url_part(handle, CURLUPART_URL);
  if (!scheme || lower(*scheme) != "https") return make_error("only https URLs can be fetched");
  if (!host || host->empty() || !text) return make_error("the URL has no host");
  url.host_ = lower(*host);
  url.text_ = *text;
  return url;
}

Result<Url> Url::parse(std::string_view text) {
  global_init();
  CURLU* handle = curl_url();
  if (!handle) return make_error("out of memory");
  const std::string copy(text);
  if (curl_url_set(handle, CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) {
    curl_url_cleanup(handle);
    return make_error("not a valid URL");
  }
  return adopt(handle);
}

Result<Url> Url::resolve(std::string_view location) const {
  CURLU* next = curl_url_dup(handle_.get());
  if (!next) return make_error("out of memory");
  const std::string copy(location);
  if (curl_url_set(next, CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) {
    curl_url_cleanup(next);
    return make_error("a redirect from " + host_ + " names no valid URL");
  }
  auto url = adopt(next);
  if (!url) return make_error("a redirect from " + host_ + " was refused: " + url.error());
  return url;
}

Result<Response> fetch(Url url, const Request& request) {
  global_init();
  for (int hop = 0;; ++hop) {
    auto response = fetch_once(url, request);
    if (!response) return response;
    const std::string* location = header(response->headers, "location");
    if (!is_redirect(response->status) || !location) return response;
    if (hop >= request.max_redirects) return make_error("too many redirects from " + url.host());
    auto next = url.resolve(*location);
    if (!next) return Error{next.error()};
    if (request.allow_redirect) {
      if (Status allowed = request.allow_redirect(*next); !allowed) return Error{allowed.error()};
    }
    url = std::move(next.value());
  }
}

}  // namespace nolu::https
