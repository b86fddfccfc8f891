#include "download/cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/log.h"
#include "common/secret.h"

namespace nolu::download {
namespace {

namespace fs = std::filesystem;

std::string os_error(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

bool regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// A partial file being written; removed on destruction unless kept. It is
// locked (flock) from creation until it is renamed or removed, which is how
// a clean-up tells a running download's file from a leftover.
class PartialFile {
 public:
  // owned: a stale file of this name is ours to remove too.
  PartialFile(fs::path path, bool owned) : path_(std::move(path)), created_(owned) {}
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile() {
    if (created_ && !kept_) remove_quietly(path_);
    if (fd_ >= 0) ::close(fd_);
  }

  // flags: O_TRUNC to reuse a stale partial file of this name, O_EXCL to
  // insist on a new one. Returns errno, 0 on success.
  int open(int flags) {
    // A clean-up may remove the file between our open and our lock: then
    // the name is free again and we start over.
    for (int attempt = 0;; ++attempt) {
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
      if (fd_ < 0) return errno;
      created_ = true;
      struct stat st {};
      int error = 0;
      if (::flock(fd_, LOCK_EX) != 0 || ::fstat(fd_, &st) != 0)
        error = errno;
      else if (st.st_nlink > 0)
        return 0;
      else if (attempt >= 3)
        error = ENOENT;
      ::close(fd_);
      fd_ = -1;
      if (error != 0) return error;
    }
  }

  std::optional<DownloadError> write(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return DownloadError::io(os_error("cannot write", path_, errno));
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
  }

  // Flushes to disk: a crash after the rename must not leave a short file
  // under the final name.
  std::optional<DownloadError> finish() {
    if (::fdatasync(fd_) != 0) return DownloadError::io(os_error("cannot flush", path_, errno));
    return std::nullopt;
  }

  // Renames while still locked, then closes.
  std::optional<DownloadError> rename_to(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0)
      return DownloadError::io(os_error("cannot move the download to", target, errno));
    kept_ = true;
    ::close(fd_);
    fd_ = -1;
    return std::nullopt;
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

constexpr std::string_view kPartialVideoSuffix = ".tmp";
constexpr std::string_view kPartialAudioSuffix = ".tmp-audio";

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Removes a partial file unless a download holds its lock.
void remove_unless_held(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino)
    ::unlink(path.c_str());
  ::close(fd);
}

// The partial files in dir whose names pass match, unless held.
template <class Match>
void remove_partials(const fs::path& dir, Match match) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (match(name)) remove_unless_held(it->path());
  }
}

// Holds the key in the active set; released however the download ends.
class ActiveMark {
 public:
  ActiveMark(ActiveDownloads& active, std::string key) : active_(active), key_(std::move(key)) {}
  ActiveMark(const ActiveMark&) = delete;
  ActiveMark& operator=(const ActiveMark&) = delete;
  bool take() {
    std::lock_guard lock(active_.mutex);
    taken_ = active_.keys.insert(key_).second;
    return taken_;
  }
  ~ActiveMark() {
    if (!taken_) return;
    std::lock_guard lock(active_.mutex);
    active_.keys.erase(key_);
  }

 private:
  ActiveDownloads& active_;
  std::string key_;
  bool taken_ = false;
};

bool success(long status) { return status >= 200 && status <= 299; }

// Redirect targets must pass the same rule as the first URL.
std::function<Status(const Url&)> redirect_rule(const FetchAllowList& allow) {
  return [&allow](const Url& target) -> Status {
    if (DownloadCheck refused = check_fetch_url(target, allow))
      return make_error(format_download_error(std::move(*refused)));
    return {};
  };
}

struct StreamOutcome {
  std::uint64_t total = 0;  // the announced length, 0 when unknown
};

// Only a whole file may be cached: a 200 (a 204 has no file, a 206 is a
// piece of one), not empty, and either as long as announced or, with no
// length, ended by the transfer's own end mark rather than a closed
// connection, which looks the same whether the server finished or was cut.
DownloadCheck whole_body(const HttpHead& head, std::uint64_t written) {
  if (head.status != 200)
    return DownloadError::http_status(static_cast<std::uint16_t>(head.status));
  if (written == 0) return DownloadError::request("the server sent an empty body");
  if (head.length && written != *head.length)
    return DownloadError::request("the body has " + std::to_string(written) + " of the " +
                                  std::to_string(*head.length) + " bytes announced");
  if (!head.length && !head.end_marked)
    return DownloadError::request("the body has no announced length and ended with the connection");
  return std::nullopt;
}

// Streams url's body into file, created once a 200 head is in, and checks
// that a whole file came. on_chunk runs after each chunk is written;
// open_errno receives the error of creating the file, if that failed.
DownloadResult<StreamOutcome> stream_into(
    const DownloadContext& ctx, const Url& url, PartialFile& file, int open_flags,
    const std::function<void(std::size_t, std::uint64_t)>& on_chunk, int* open_errno = nullptr) {
  std::optional<DownloadError> io_failure;
  StreamOutcome outcome;
  std::uint64_t written = 0;
  HttpRequest request;
  request.extra_ca_file = ctx.extra_ca_file;
  request.check_redirect = redirect_rule(ctx.allow);
  request.on_head = [&](const HttpHead& head) {
    if (head.status != 200) return false;
    outcome.total = head.length.value_or(0);
    if (const int error = file.open(open_flags); error != 0) {
      if (open_errno) *open_errno = error;
      io_failure = DownloadError::io(os_error("cannot create", file.path(), error));
      return false;
    }
    return true;
  };
  request.on_body = [&](const char* data, std::size_t size) {
    if ((io_failure = file.write(data, size))) return false;
    written += size;
    if (on_chunk) on_chunk(size, outcome.total);
    return true;
  };
  auto head = ctx.http->fetch(url, request);
  if (io_failure) return std::move(*io_failure);
  if (!head) return DownloadError::request(head.error());
  if (DownloadCheck partial = whole_body(head.value(), written)) return std::move(*partial);
  return outcome;
}

// "<key>-audio.<random>.tmp-audio": each call writes a file of its own.
fs::path unique_partial_audio(const fs::path& dir, std::string_view key) {
  return dir / (std::string(key) + "-audio." + random_hex(8) + std::string(kPartialAudioSuffix));
}

}  // namespace

OrderedJson progress_payload(const DownloadProgress& progress) {
  OrderedJson payload = OrderedJson::object();
  payload["video_id"] = progress.video_id;
  payload["downloaded"] = progress.downloaded;
  payload["total"] = progress.total;
  return payload;
}

bool ProgressMeter::add(std::uint64_t n) {
  downloaded_ += n;
  if (downloaded_ - last_emitted_ < kStep) return false;
  last_emitted_ = downloaded_;
  return true;
}

namespace {

// What both fetches check first: the key, the URL's rule, the cache folder.
struct FetchTarget {
  Url url;
  fs::path dir;
};
DownloadResult<FetchTarget> fetch_target(const DownloadContext& ctx, std::string_view video_id,
                                         std::string_view url_text) {
  if (DownloadCheck bad = validate_video_id(video_id)) return std::move(*bad);
  auto url = parse_fetch_url(url_text, ctx.allow);
  if (!url) return url.error();
  auto dir = videos_dir(ctx.app_data);
  if (!dir) return dir.error();
  return FetchTarget{std::move(url.value()), std::move(dir.value())};
}

}  // namespace

DownloadResult<std::string> download_video(const DownloadContext& ctx, std::string_view video_id,
                                           std::string_view url_text) {
  auto target = fetch_target(ctx, video_id, url_text);
  if (!target) return target.error();
  const Url& url = target.value().url;
  const fs::path& dir = target.value().dir;

  const std::string_view extension = extension_for_url(url_text);
  const fs::path final_path = video_file(dir, video_id, extension);
  if (regular_file(final_path)) return final_path.string();

  ActiveMark mark(*ctx.active, std::string(video_id));
  if (!mark.take()) return DownloadError::already_in_progress();

  // The key is ours: a partial file left by an earlier run is truncated and
  // removed on failure like our own.
  PartialFile partial(partial_video_file(dir, video_id), true);
  ProgressMeter meter;
  auto emit = [&](std::uint64_t total) {
    if (ctx.emit_progress) ctx.emit_progress({std::string(video_id), meter.downloaded(), total});
  };
  auto streamed = stream_into(ctx, url, partial, O_TRUNC, [&](std::size_t n, std::uint64_t total) {
    if (meter.add(n)) emit(total);
  });
  if (!streamed) return streamed.error();
  emit(streamed.value().total);

  if (auto failed = partial.finish()) return std::move(*failed);
  if (auto failed = partial.rename_to(final_path)) return std::move(*failed);
  for (std::string_view other : kVideoExtensions)
    if (other != extension) remove_quietly(video_file(dir, video_id, other));
  return final_path.string();
}

DownloadResult<std::string> cache_audio_file(const DownloadContext& ctx, std::string_view video_id,
                                             std::string_view url_text) {
  auto target = fetch_target(ctx, video_id, url_text);
  if (!target) return target.error();
  const Url& url = target.value().url;
  const fs::path& dir = target.value().dir;

  const fs::path final_path = audio_file(dir, video_id);
  if (regular_file(final_path)) return final_path.string();

  // Callers take no mark, so two calls for one key may overlap: each streams
  // into a file of its own and the last rename wins with a whole file.
  for (int attempt = 0;; ++attempt) {
    PartialFile partial(unique_partial_audio(dir, video_id), false);
    int open_errno = 0;
    auto streamed = stream_into(ctx, url, partial, O_EXCL, nullptr, &open_errno);
    if (!streamed) {
      if (open_errno == EEXIST && attempt < 3) continue;  // name taken: draw another
      return streamed.error();
    }
    if (auto failed = partial.finish()) return std::move(*failed);
    if (auto failed = partial.rename_to(final_path)) return std::move(*failed);
    return final_path.string();
  }
}

DownloadResult<std::optional<std::string>> get_video_cache_path(const DownloadContext& ctx,
                                                                std::string_view video_id) {
  if (DownloadCheck bad = validate_video_id(video_id)) return std::move(*bad);
  auto dir = videos_dir(ctx.app_data);
  if (!dir) return dir.error();
  for (std::string_view extension : kVideoExtensions) {
    const fs::path path = video_file(dir.value(), video_id, extension);
    if (regular_file(path)) return std::optional<std::string>(path.string());
  }
  return std::optional<std::string>();
}

DownloadResult<std::monostate> delete_video_cache(const DownloadContext& ctx,
                                                  std::string_view video_id) {
  if (DownloadCheck bad = validate_video_id(video_id)) return std::move(*bad);
  auto dir = videos_dir(ctx.app_data);
  if (!dir) return dir.error();
  std::error_code ec;
  for (std::string_view extension : kVideoExtensions) {
    const fs::path path = video_file(dir.value(), video_id, extension);
    if (!fs::exists(fs::symlink_status(path, ec))) continue;
    if (!fs::remove(path, ec) && ec)
      return DownloadError::io("cannot remove " + path.string() + ": " + ec.message());
  }
  const fs::path audio = audio_file(dir.value(), video_id);
  if (fs::exists(fs::symlink_status(audio, ec))) {
    if (!fs::remove(audio, ec) && ec)
      log_line("[download] failed to remove cached audio file: ", ec.message());
  }
  // What killed downloads of the key left; running ones hold theirs.
  const std::string video_partial = partial_video_file(dir.value(), video_id).filename().string();
  const std::string audio_prefix = std::string(video_id) + "-audio.";
  remove_partials(dir.value(), [&](std::string_view name) {
    return name == video_partial || (name.substr(0, audio_prefix.size()) == audio_prefix &&
                                     ends_with(name, kPartialAudioSuffix));
  });
  return std::monostate{};
}

void remove_leftover_partials(const std::filesystem::path& app_data) {
  if (app_data.empty()) return;
  remove_partials(app_data / "videos", [](std::string_view name) {
    return ends_with(name, kPartialVideoSuffix) || ends_with(name, kPartialAudioSuffix);
  });
}

DownloadResult<std::uint64_t> get_video_file_size(const DownloadContext& ctx,
                                                  std::string_view url_text) {
  auto url = parse_fetch_url(url_text, ctx.allow);
  if (!url) return url.error();

  HttpRequest head_request;
  head_request.method = HttpRequest::Method::Head;
  head_request.extra_ca_file = ctx.extra_ca_file;
  head_request.check_redirect = redirect_rule(ctx.allow);
  auto head = ctx.http->fetch(url.value(), head_request);
  if (!head) return DownloadError::request(head.error());
  if (success(head->status) && head->length) return *head->length;

  // Some servers refuse HEAD: ask with GET and stop once the head is in.
  HttpRequest get_request = head_request;
  get_request.method = HttpRequest::Method::Get;
  get_request.on_head = [](const HttpHead&) { return false; };
  auto got = ctx.http->fetch(url.value(), get_request);
  if (!got) return DownloadError::request(got.error());
  return got->length.value_or(0);
}

}  // namespace nolu::download
