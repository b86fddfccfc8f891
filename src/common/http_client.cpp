/*
 * Fetches https URLs through libcurl and follows redirects itself. Url owns a parsed URL handle;
 * HttpClient::fetch loops over hops, giving each a new Transfer that the callbacks work on while
 * curl_easy_perform runs. When on_header or on_write ends a transfer early, libcurl sees a
 * failure, so the callback first leaves a mark in the Transfer and fetch reads those marks before
 * the result code. The easy handle, header list, CA text and deadline are shared by all hops of
 * one fetch.
 */
#include "common/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/ca_bundle.h"
#include "common/text.h"

namespace nolu {
namespace {

// The first result is kept, so a failed initialisation is reported to later callers too and not
// tried again. Url::parse and HttpClient::build both pass through here before they use libcurl
// further.
CURLcode global_init() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code;
}

bool supports_https(const curl_version_info_data* info) {
  if (info == nullptr || !(info->features & CURL_VERSION_SSL) || info->protocols == nullptr)
    return false;
  for (const char* const* p = info->protocols; *p != nullptr; ++p)
    if (std::strcmp(*p, "https") == 0) return true;
  return false;
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Only text is folded to lower case, so prefix must already be lower-case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

using text::trim;

// Expects name in lower case, as on_header stores the keys. The first match wins, and the pointer
// is good only while headers is unchanged.
const std::string* find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key == name) return &value;
  return nullptr;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one transfer (one hop) learned, filled by the callbacks.
struct Transfer {
  CURL* easy = nullptr;
  const HttpRequest* request = nullptr;
  bool head_done = false;
  HttpHead head;
  std::string redirect_to;  // set when the final head is a redirect to follow
  bool stopped_after_head = false;
  bool receiver_aborted = false;
};

// libcurl calls this once for each header line. Any return other than n fails the transfer, which
// is how the two deliberate stops below work.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->head_done) return n;  // trailers
  const std::string_view line(data, n);
  if (starts_with_nocase(line, "http/")) {
    // A new answer (an interim one, or the final one) starts.
    t->head.headers.clear();
    // In "HTTP/1.1 404 Not Found" the spaces found are at 8 and 12, which leaves "Not Found". With
    // no second space the text is empty.
    const auto first = line.find(' ');
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    t->head.status_text =
        second == std::string_view::npos ? "" : std::string(trim(line.substr(second + 1)));
    return n;
  }
  if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    t->head.headers.emplace_back(lower_ascii(std::string(line.substr(0, colon))),
                                 std::string(trim(line.substr(colon + 1))));
    return n;
  }
  if (!trim(line).empty()) return n;

  // End of one head.
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return n;  // an interim answer; the real one follows
  const std::string* location = find_header(t->head.headers, "location");
  // A redirect status without a usable Location falls through and counts as the final answer, body
  // included.
  if (is_redirect(status) && location != nullptr && !location->empty()) {
    t->redirect_to = *location;
    return 0;  // stop here; the body of a redirect is of no use
  }
  t->head_done = true;
  t->head.status = status;
  // A negative length means libcurl does not know it, and head.length then stays empty.
  curl_off_t length = -1;
  if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0)
    t->head.length = static_cast<std::uint64_t>(length);
  long version = CURL_HTTP_VERSION_NONE;
  curl_easy_getinfo(t->easy, CURLINFO_HTTP_VERSION, &version);
  // Chunked is the last coding when present at all.
  const std::string* codings = find_header(t->head.headers, "transfer-encoding");
  // The value may list several codings, such as "gzip, chunked", so only its end is compared.
  const bool chunked = codings != nullptr && lower_ascii(*codings).ends_with("chunked");
  t->head.end_marked = t->head.length.has_value() || chunked || version == CURL_HTTP_VERSION_2_0 ||
                       version == CURL_HTTP_VERSION_3;
  // The head is complete here except for url, which fetch fills in after the transfer.
  if (t->request->on_head && !t->request->on_head(t->head)) {
    t->stopped_after_head = true;
    return 0;
  }
  return n;
}

// Returning 0 for a non-empty chunk makes libcurl fail the transfer; receiver_aborted tells fetch
// that the receiver chose this. Without an on_body the data is dropped but reported as taken, so
// the transfer goes on.
size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (n == 0 || !t->request->on_body) return n;
  if (!t->request->on_body(data, n)) {
    t->receiver_aborted = true;
    return 0;
  }
  return n;
}

// A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, which fetch turns into
// kRequestCancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->request->cancelled && t->request->cancelled->load() ? 1 : 0;
}

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

// ---- Url

Result<Url> Url::parse(std::string_view text) {
  if (global_init() != CURLE_OK) return make_error("libcurl initialisation failed");
  // c_str() would end at an embedded NUL, and only the part before it would be parsed.
  if (text.find('\0') != std::string_view::npos)
    return make_error(curl_url_strerror(CURLUE_MALFORMED_INPUT));
  CURLU* handle = curl_url();
  if (handle == nullptr) return make_error(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
  // Ownership passes to url at once, so the error return below frees the handle.
  Url url(handle);
  const std::string copy(text);
  // The flag lets through schemes libcurl cannot fetch; fetch is where https is enforced.
  if (CURLUcode rc = curl_url_set(handle, CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return make_error(curl_url_strerror(rc));
  return url;
}

Url::Url(const Url& other) : handle_(curl_url_dup(other.handle_.get())) {
  if (!handle_) throw std::bad_alloc();
}

Url& Url::operator=(const Url& other) {
  if (this != &other) {
    // The duplicate is made before the old handle is released, so a failed copy leaves this object
    // as it was.
    CURLU* copy = curl_url_dup(other.handle_.get());
    if (copy == nullptr) throw std::bad_alloc();
    handle_.reset(copy);
  }
  return *this;
}

std::string Url::part(CURLUPart which, unsigned flags) const {
  char* value = nullptr;
  if (curl_url_get(handle_.get(), which, &value, flags) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

std::string Url::scheme() const { return lower_ascii(part(CURLUPART_SCHEME, 0)); }

std::string Url::host() const { return lower_ascii(part(CURLUPART_HOST, CURLU_PUNYCODE)); }

std::string Url::text() const { return part(CURLUPART_URL, 0); }

// part() gives "" both for a missing part and for an empty one, so the result code is tested here
// instead.
bool Url::has_credentials() const {
  for (CURLUPart which : {CURLUPART_USER, CURLUPART_PASSWORD}) {
    char* value = nullptr;
    const CURLUcode rc = curl_url_get(handle_.get(), which, &value, 0);
    curl_free(value);
    if (rc == CURLUE_OK) return true;
  }
  return false;
}

Result<Url> Url::resolve(std::string_view location) const {
  if (location.find('\0') != std::string_view::npos)
    return make_error(curl_url_strerror(CURLUE_MALFORMED_INPUT));
  Url next(*this);
  const std::string copy(location);
  if (CURLUcode rc =
          curl_url_set(next.handle(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return make_error(curl_url_strerror(rc));
  return next;
}

// ---- HttpClient

Result<std::shared_ptr<HttpClient>> HttpClient::build(HttpClientOptions options) {
  if (const CURLcode code = global_init(); code != CURLE_OK)
    return make_error(std::string("libcurl initialisation failed: ") + curl_easy_strerror(code));
  if (!supports_https(curl_version_info(CURLVERSION_NOW)))
    return make_error("libcurl was built without HTTPS support");
  if (options.timeout.count() <= 0) return make_error("the request time-out must be positive");
  return std::make_shared<HttpClient>(std::move(options));
}

Result<HttpHead> HttpClient::fetch(const Url& url, const HttpRequest& request) const {
  const std::string first_host = url.host();
  // Outlives the handle, which may write to it until cleaned up.
  char errors[CURL_ERROR_SIZE] = {0};
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return make_error("cannot start a request to " + first_host);

  std::unique_ptr<curl_slist, ListFree> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    // On failure the old list is still owned by headers and gets freed. On success the returned
    // head may be the pointer headers already holds, so it is released first; a plain reset would
    // free the list just extended.
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer == nullptr) return make_error("cannot start a request to " + first_host);
    (void)headers.release();
    headers.reset(longer);
  }

  // Held until fetch returns, because the blob below points into this text without copying it.
  std::shared_ptr<const std::string> ca;
  const std::string& extra =
      request.extra_ca_file.empty() ? options_.extra_ca_file : request.extra_ca_file;
  if (!extra.empty()) {
    auto bundle = ca_bundle_with(extra);
    if (!bundle) return make_error(bundle.error());
    ca = bundle.value();
  }

  // One deadline covers all hops: with a time-out of 300 s, a first hop that took 100 s leaves 200
  // s for the next.
  const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
  std::optional<Url> next;  // a redirect target; hop 0 fetches the caller's own handle
  for (int hop = 0;; ++hop) {
    const Url& current = next ? *next : url;
    const std::string host = current.host();
    if (current.scheme() != "https") return make_error("only https URLs can be fetched");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Zero must not reach CURLOPT_TIMEOUT_MS, where it means no limit at all.
    if (left.count() <= 0)
      return make_error("network error reaching " + host + ": " +
                        curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));

    Transfer t;
    t.easy = easy.get();
    t.request = &request;
    errors[0] = '\0';
    CURL* e = easy.get();
    // Reset drops the options but keeps open connections for reuse. Everything needed must
    // therefore be set again on each hop, including the pointers to this hop's Transfer.
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_CURLU, current.handle());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    if (options_.connect_timeout.count() > 0)
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT,
                       static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errors);
    // Keeps a proxy's answer to CONNECT away from on_header, which would take it for the server's
    // head.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 128L * 1024);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "nolu");
    if (request.method == HttpRequest::Method::Head)
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (request.decompress) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (request.cancelled) {
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
      // libcurl calls the progress function only when NOPROGRESS is off.
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    }
    if (ca) {
      curl_blob blob{const_cast<char*>(ca->data()), ca->size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }

    const CURLcode code = curl_easy_perform(e);

    // Tested before code, since stopping at a redirect's head makes curl_easy_perform report an
    // error.
    if (!t.redirect_to.empty()) {
      // hop counts from 0, so a limit of 10 allows eleven requests and refuses the redirect met at
      // hop 10; a limit of 0 refuses the first.
      if (hop >= request.max_redirects)
        return make_error("too many redirects (more than " + std::to_string(request.max_redirects) +
                          ")");
      auto target = current.resolve(t.redirect_to);
      if (!target) return make_error("a redirect from " + host + " names no valid URL");
      // The caller's rule speaks first, in its own words; HTTPS is required anyway.
      if (request.check_redirect)
        if (Status allowed = request.check_redirect(target.value()); !allowed)
          return make_error(allowed.error());
      if (target->scheme() != "https")
        return make_error("a redirect from " + host +
                          " was refused: only https URLs can be fetched");
      next = std::move(target.value());
      continue;
    }
    if (t.stopped_after_head) {
      t.head.url = current.text();
      return t.head;
    }
    if (t.receiver_aborted) return make_error("request aborted by the receiver");
    // The flag is read again so that only an abort the caller asked for gets the cancellation
    // text.
    if (code == CURLE_ABORTED_BY_CALLBACK && request.cancelled && request.cancelled->load())
      return make_error(kRequestCancelled);
    if (code != CURLE_OK) {
      std::string text = "network error reaching " + host + ": " + curl_easy_strerror(code);
      // The buffer's detail is added only when it says more than the generic text.
      if (errors[0] != '\0' && std::string_view(errors) != curl_easy_strerror(code))
        text += ": " + std::string(errors);
      return make_error(std::move(text));
    }
    if (!t.head_done) return make_error("the server sent no answer");
    t.head.url = current.text();
    return t.head;
  }
}

}  // namespace nolu
