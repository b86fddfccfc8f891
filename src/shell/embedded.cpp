#include "shell/embedded.h"

#include <brotli/decode.h>

#include <algorithm>

namespace nolu::shell {

namespace {

const EmbeddedFile* find_entry(const EmbeddedAssets& assets, std::string_view key) {
  auto it = std::lower_bound(assets.files.begin(), assets.files.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == assets.files.end() || it->key != key) return nullptr;
  return &*it;
}

}  // namespace

std::optional<std::string> embedded_lookup(const EmbeddedAssets& assets, std::string_view key) {
  const EmbeddedFile* file = find_entry(assets, key);
  if (file == nullptr || file->brotli.empty()) return std::nullopt;
  // The plain size is known, so one call into a buffer of exactly that size;
  // anything that does not come out at that size is corrupt.
  std::string plain(file->plain_size, '\0');
  std::size_t decoded = plain.size();
  uint8_t spare = 0;  // brotli wants a valid pointer even for an empty output
  uint8_t* out = plain.empty() ? &spare : reinterpret_cast<uint8_t*>(plain.data());
  if (BrotliDecoderDecompress(file->brotli.size(), file->brotli.data(), &decoded, out) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != file->plain_size)
    return std::nullopt;
  return plain;
}

bool embedded_contains(const EmbeddedAssets& assets, std::string_view key) {
  return find_entry(assets, key) != nullptr;
}

}  // namespace nolu::shell
