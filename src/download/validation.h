#pragma once
// The video cache's layout, the two rules every cache key and every remote
// request must pass, and the download module's error type.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/http_client.h"
#include "shell/configuration.h"

namespace nolu::download {

// ---- errors

struct DownloadError {
  enum class Kind {
    InvalidVideoId,   // detail: the key as given
    InvalidFetchUrl,  // detail: the fetch-URL rule's message
    AlreadyInProgress,
    HttpStatus,  // status
    Request,     // detail: the HTTP client's text
    Io,          // detail: the system's text
    LockPoisoned,
    AppDataDir,  // detail: why the data directory is unknown
  };
  Kind kind;
  std::string detail;
  std::uint16_t status = 0;

  static DownloadError invalid_video_id(std::string key) {
    return {Kind::InvalidVideoId, std::move(key)};
  }
  static DownloadError invalid_fetch_url(std::string why) {
    return {Kind::InvalidFetchUrl, std::move(why)};
  }
  static DownloadError already_in_progress() { return {Kind::AlreadyInProgress, {}}; }
  static DownloadError http_status(std::uint16_t code) { return {Kind::HttpStatus, {}, code}; }
  static DownloadError request(std::string text) { return {Kind::Request, std::move(text)}; }
  static DownloadError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static DownloadError app_data_dir(std::string text) {
    return {Kind::AppDataDir, std::move(text)};
  }
};

// The text a failing command answers ("invalid video_id: x", "HTTP 404", ...).
std::string format_download_error(DownloadError error);

// A value or a DownloadError.
template <class T>
class [[nodiscard]] DownloadResult {
 public:
  DownloadResult(T value) : v_(std::move(value)) {}              // NOLINT
  DownloadResult(DownloadError error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const DownloadError& error() const { return std::get<1>(v_); }
  std::string error_text() const { return format_download_error(error()); }

 private:
  std::variant<T, DownloadError> v_;
};

// Nothing, or the error.
using DownloadCheck = std::optional<DownloadError>;

// ---- cache layout

// Video extensions in lookup (and removal) order.
inline constexpr std::string_view kVideoExtensions[] = {"webm", "mp4"};

// "webm" when the URL text before its first "?" ends in ".webm" (byte for
// byte), else "mp4". The text as received: a fragment stays part of it.
std::string_view extension_for_url(std::string_view url);

// app_data/"videos", created with its parents on every call.
DownloadResult<std::filesystem::path> videos_dir(const std::filesystem::path& app_data);

std::filesystem::path video_file(const std::filesystem::path& dir, std::string_view key,
                                 std::string_view extension);  // dir/key.ext
std::filesystem::path partial_video_file(const std::filesystem::path& dir, std::string_view key);
std::filesystem::path audio_file(const std::filesystem::path& dir, std::string_view key);

// ---- the video-id rule

// 1 to 128 bytes of ASCII letters, digits, "_" and "-": nothing else can
// reach a file name.
DownloadCheck validate_video_id(std::string_view key);

// ---- the fetch-URL rule

// Hosts a fetch may reach: exact names plus domains whose subdomains (not
// the bare domain) are allowed. Names are lower-case; ports play no part.
struct FetchAllowList {
  std::vector<std::string> exact;
  std::vector<std::string> subdomains_of;
};

// YouTube's web, thumbnail and image hosts and the deployment's media hosts
// exactly; any subdomain of YouTube's video-delivery domain.
FetchAllowList fetch_allow_list(const shell::Deployment& deployment);

bool host_allowed(const FetchAllowList& allow, std::string_view host);

// Parses url (absolute; scheme and host lower-cased) and applies the rule:
// https only, a host, on the list, no user or password part. The same parsed
// handle is what gets fetched.
DownloadResult<Url> parse_fetch_url(std::string_view url, const FetchAllowList& allow);
DownloadCheck check_fetch_url(std::string_view url, const FetchAllowList& allow);
// The rule for an already parsed URL (a redirect target).
DownloadCheck check_fetch_url(const Url& url, const FetchAllowList& allow);

}  // namespace nolu::download
