#pragma once
// Filling, querying and emptying the video cache: the work behind the five
// download and cache commands, free of the shell so tests can drive it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/http_client.h"
#include "common/json.h"
#include "download/validation.h"

namespace nolu::download {

// The cache keys being downloaded now: state shared by the commands.
struct ActiveDownloads {
  std::mutex mutex;
  std::set<std::string> keys;
};

inline constexpr const char* kDownloadProgressEvent = "download-progress";

// The payload of kDownloadProgressEvent.
struct DownloadProgress {
  std::string video_id;
  std::uint64_t downloaded = 0;  // bytes written to the partial file so far
  std::uint64_t total = 0;       // the announced body length, 0 when not exactly known
};

// {"video_id", "downloaded", "total"}, in that order.
OrderedJson progress_payload(const DownloadProgress& progress);

// Decides when a progress event is due: once at least kStep bytes were
// written since the last one.
class ProgressMeter {
 public:
  static constexpr std::uint64_t kStep = 262144;
  // Counts n more bytes; true when an event is due now (it is then taken as sent).
  bool add(std::uint64_t n);
  std::uint64_t downloaded() const { return downloaded_; }

 private:
  std::uint64_t downloaded_ = 0;
  std::uint64_t last_emitted_ = 0;
};

struct DownloadContext {
  std::shared_ptr<const HttpClient> http;
  std::shared_ptr<ActiveDownloads> active;
  FetchAllowList allow;
  std::string extra_ca_file;       // trusted beside the system store when set
  std::filesystem::path app_data;  // the cache lives in app_data/videos
  // Sends one "download-progress" event; a failure there is ignored.
  std::function<void(const DownloadProgress&)> emit_progress;
};

// Streams url into the key's video file (through its partial file) and
// answers the file's absolute path. Refuses a key that is downloading.
DownloadResult<std::string> download_video(const DownloadContext& ctx, std::string_view video_id,
                                           std::string_view url);

// Fetches url into the key's audio file and answers its path.
DownloadResult<std::string> cache_audio_file(const DownloadContext& ctx, std::string_view video_id,
                                             std::string_view url);

// The key's video file ("webm" before "mp4"), or nullopt.
DownloadResult<std::optional<std::string>> get_video_cache_path(const DownloadContext& ctx,
                                                                std::string_view video_id);

// Removes the key's video files, its audio file and the partial files that
// killed downloads of the key left (a running download's stay).
DownloadResult<std::monostate> delete_video_cache(const DownloadContext& ctx,
                                                  std::string_view video_id);

// Removes every partial file of the cache that no running download holds
// (what a process that ended mid-download left). Creates nothing.
void remove_leftover_partials(const std::filesystem::path& app_data);

// The remote file's announced size, 0 when none; never reads a body.
DownloadResult<std::uint64_t> get_video_file_size(const DownloadContext& ctx, std::string_view url);

}  // namespace nolu::download
