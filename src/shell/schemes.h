#pragma once
// The two custom URL schemes of the pages: nolu:// (embedded front end) and
// asset:// (cached media files inside the asset scope).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/web_host.h"
#include "shell/configuration.h"

namespace nolu::shell {

// ---- nolu://localhost/<path>

// The table key a request path resolves to: "/" + P, then + ".html", then
// + "/index.html", else "/index.html". An empty path means "index.html".
std::string resolve_app_key(const EmbeddedAssets& assets, std::string_view request_path);

// "text/html; charset=utf-8", "text/javascript", ... by extension.
std::string content_type_for(std::string_view key);

// Serves the embedded file; html gets the Content-Security-Policy header
// (policy plus script hashes).
platform::SchemeResponse serve_app_request(const ApplicationConfiguration& config,
                                           const platform::SchemeRequest& request);

// ---- asset://localhost/<percent-encoded absolute path>

// The canonical path of a real regular file strictly inside scope_root
// (compared by path components after resolving symlinks and ".."), or an
// error saying why it is refused.
Result<std::filesystem::path> check_asset_path(const std::filesystem::path& scope_root,
                                               std::string_view requested_path);

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};
// Parses a "Range: bytes=..." value against a file of size bytes. nullopt:
// no usable range (serve the whole file); an error: not satisfiable (416).
Result<std::optional<ByteRange>> parse_byte_range(std::string_view header, std::uint64_t size);

// 200 / 206 / 403 / 404 / 416 with the file streamed as a FileSlice.
platform::SchemeResponse serve_asset_request(const std::filesystem::path& scope_root,
                                             const platform::SchemeRequest& request);

// Expands "$APPDATA/videos/**" to the directory it covers.
std::filesystem::path asset_scope_root(const std::string& pattern,
                                       const std::filesystem::path& app_data);

}  // namespace nolu::shell
