#pragma once
// The front end's files, compiled into the executable as Brotli blobs by the
// build-time generator (tools/embedgen).
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nolu::shell {

struct EmbeddedFile {
  std::string_view key;                   // "/index.html", "/_assets/main-XXXX.js"
  std::span<const unsigned char> brotli;  // stored bytes
  std::size_t plain_size = 0;
};

struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;  // sorted by key
  // "'sha256-...'" for every script file, for the policy's script-src.
  std::span<const std::string_view> script_hashes;
};

// The table linked into this binary (generated code defines it).
const EmbeddedAssets& embedded_assets();

// Plain bytes of key, or nothing when the key is absent or does not inflate.
std::optional<std::string> embedded_lookup(const EmbeddedAssets& assets, std::string_view key);
bool embedded_contains(const EmbeddedAssets& assets, std::string_view key);

}  // namespace nolu::shell
