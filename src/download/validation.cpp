/*
 * Turns a cache key into file paths and a remote address into a request that may be sent, refusing
 * either when it breaks the module's rules. A key has to pass validate_video_id before it reaches
 * the path builders, which join it into a file name without looking at it. An address goes through
 * parse_fetch_url, which parses it once, applies check_fetch_url with the list from
 * fetch_allow_list, and hands back that parsed URL. Refusals travel as DownloadError values until
 * format_download_error makes them text.
 */
#include "download/validation.h"

#include <algorithm>
#include <system_error>

namespace nolu::download {
namespace {

// YouTube serves video bytes from numbered hosts under this domain.
constexpr std::string_view kVideoDeliveryDomain = "googlevideo.com";

// Changes ASCII capitals and leaves other bytes alone, whatever the locale, so list entries and
// URL hosts are compared in one form.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool id_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::string format_download_error(DownloadError error) {
  using Kind = DownloadError::Kind;
  switch (error.kind) {
    case Kind::InvalidVideoId: return "invalid video_id: " + std::move(error.detail);
    case Kind::InvalidFetchUrl: return "invalid fetch URL: " + std::move(error.detail);
    case Kind::AlreadyInProgress: return "download already in progress";
    case Kind::HttpStatus: return "HTTP " + std::to_string(error.status);
    case Kind::Request: return std::move(error.detail);
    case Kind::Io: return std::move(error.detail);
    case Kind::LockPoisoned: return "active-downloads lock poisoned";
    case Kind::AppDataDir: return "app data dir resolution failed: " + std::move(error.detail);
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new kind has no text.
  return std::move(error.detail);
}

// Without a "?" find gives npos and the whole text is tested. "h/a.webm?x=1" gives "webm",
// "h/a?f=.webm" gives "mp4".
std::string_view extension_for_url(std::string_view url) {
  const std::string_view before_query = url.substr(0, url.find('?'));
  constexpr std::string_view kWebm = ".webm";
  if (before_query.size() >= kWebm.size() &&
      before_query.substr(before_query.size() - kWebm.size()) == kWebm)
    return "webm";
  return "mp4";
}

DownloadResult<std::filesystem::path> videos_dir(const std::filesystem::path& app_data) {
  // An empty base would turn "videos" into a path relative to the working directory.
  if (app_data.empty())
    return DownloadError::app_data_dir("no data directory is known for this user");
  std::filesystem::path dir = app_data / "videos";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return DownloadError::io("cannot create " + dir.string() + ": " + ec.message());
  if (!std::filesystem::is_directory(dir, ec))
    return DownloadError::io("cannot create " + dir.string() + ": not a directory");
  return dir;
}

std::filesystem::path video_file(const std::filesystem::path& dir, std::string_view key,
                                 std::string_view extension) {
  return dir / (std::string(key) + "." + std::string(extension));
}

// "abc" gives "abc.tmp". That extension is not in kVideoExtensions, so a lookup over those passes
// an unfinished file by.
std::filesystem::path partial_video_file(const std::filesystem::path& dir, std::string_view key) {
  return video_file(dir, key, "tmp");
}

std::filesystem::path audio_file(const std::filesystem::path& dir, std::string_view key) {
  return dir / (std::string(key) + "-audio.m4a");
}

DownloadCheck validate_video_id(std::string_view key) {
  // all_of is true for an empty range, so the empty key needs its own test. The permitted bytes
  // include no dot or separator, so "../x" fails at its first byte.
  if (key.empty() || key.size() > 128 || !std::all_of(key.begin(), key.end(), [](char c) {
        return id_byte(static_cast<unsigned char>(c));
      }))
    return DownloadError::invalid_video_id(std::string(key));
  return std::nullopt;
}

FetchAllowList fetch_allow_list(const shell::Deployment& deployment) {
  FetchAllowList allow;
  auto add = [&](const std::string& host) {
    if (host.empty()) return;
    std::string name = lower_ascii(host);
    if (std::find(allow.exact.begin(), allow.exact.end(), name) == allow.exact.end())
      allow.exact.push_back(std::move(name));
  };
  add(deployment.youtube_web_host);
  add(deployment.youtube_thumbnail_host);
  add(deployment.youtube_image_host);
  for (const std::string& host : deployment.media_hosts) add(host);
  allow.subdomains_of.emplace_back(kVideoDeliveryDomain);
  return allow;
}

bool host_allowed(const FetchAllowList& allow, std::string_view host) {
  const std::string name = lower_ascii(host);
  if (std::find(allow.exact.begin(), allow.exact.end(), name) != allow.exact.end()) return true;
  for (const std::string& domain : allow.subdomains_of) {
    // The size test asks for at least one byte before the dot, and the last test for the dot
    // itself. "a.googlevideo.com" has 17 bytes against 15 and a dot at index 1, so it passes;
    // "xgooglevideo.com" and the bare domain do not.
    if (name.size() > domain.size() + 1 &&
        name.compare(name.size() - domain.size(), domain.size(), domain) == 0 &&
        name[name.size() - domain.size() - 1] == '.')
      return true;
  }
  return false;
}

// The first failing test decides the message: an http URL to an unlisted host answers "http fetch
// not allowed".
DownloadCheck check_fetch_url(const Url& url, const FetchAllowList& allow) {
  const std::string scheme = url.scheme();
  if (scheme == "http") return DownloadError::invalid_fetch_url("http fetch not allowed");
  if (scheme != "https")
    return DownloadError::invalid_fetch_url("unsupported URL scheme: " + scheme);
  const std::string host = url.host();
  if (host.empty()) return DownloadError::invalid_fetch_url("fetch URL missing host");
  if (!host_allowed(allow, host))
    return DownloadError::invalid_fetch_url("host not allowed: " + host);
  // libcurl would send them as a login to whatever host the URL names.
  if (url.has_credentials())
    return DownloadError::invalid_fetch_url("credentials in URL not allowed");
  return std::nullopt;
}

DownloadResult<Url> parse_fetch_url(std::string_view url, const FetchAllowList& allow) {
  auto parsed = Url::parse(url);
  if (!parsed) return DownloadError::invalid_fetch_url(parsed.error());
  if (DownloadCheck refused = check_fetch_url(parsed.value(), allow)) return std::move(*refused);
  return std::move(parsed.value());
}

DownloadCheck check_fetch_url(std::string_view url, const FetchAllowList& allow) {
  auto parsed = parse_fetch_url(url, allow);
  if (!parsed) return parsed.error();
  return std::nullopt;
}

}  // namespace nolu::download
