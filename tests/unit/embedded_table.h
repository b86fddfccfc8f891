/*
 * Compresses plain files with Brotli and presents them as the shell::EmbeddedAssets that the
 * lookup functions read, so tests need no generated table. EmbeddedTable keeps keys, blobs and
 * sizes in parallel vectors, and rebuild() derives the entries and views from them. A test that
 * damages a blob or size must call rebuild() before it reads assets() again.
 */
#pragma once
// Test helpers: an embedded table built in memory, and a scratch directory.
#include <brotli/encode.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/embedded.h"
#include "test_support.h"

namespace nolu::testing {

using Files = std::vector<std::pair<std::string, std::string>>;  // key, plain bytes

// Owns the compressed bytes; assets() points into them.
class EmbeddedTable {
 public:
  explicit EmbeddedTable(Files plain_files, std::vector<std::string> hashes = {})
      : hashes_(std::move(hashes)) {
    // Puts the keys in the order the table promises. The index taken by blob() and
    // set_plain_size() therefore follows sorted keys, not the order the caller passed.
    std::sort(plain_files.begin(), plain_files.end());
    for (auto& [key, plain] : plain_files) {
      std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
      std::vector<unsigned char> out(size);
      // size goes in as the buffer's capacity and comes back as the compressed length, which is
      // why out is trimmed afterwards.
      if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                 reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data()))
        throw std::runtime_error("brotli failed");
      out.resize(size);
      keys_.push_back(key);
      blobs_.push_back(std::move(out));
      sizes_.push_back(plain.size());
    }
    rebuild();
  }
  // A copied table would hold views into the original's strings, so copying is ruled out.
  EmbeddedTable(const EmbeddedTable&) = delete;
  EmbeddedTable& operator=(const EmbeddedTable&) = delete;

  const shell::EmbeddedAssets& assets() const { return assets_; }
  // For corruption tests.
  std::vector<unsigned char>& blob(std::size_t i) { return blobs_[i]; }
  // Leaves the blob alone, so the recorded size can be made to disagree with the real one.
  void set_plain_size(std::size_t i, std::size_t size) { sizes_[i] = size; }
  void rebuild() {
    files_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i)
      files_.push_back(shell::EmbeddedFile{keys_[i], blobs_[i], sizes_[i]});
    views_.assign(hashes_.begin(), hashes_.end());
    // Comes last, once files_ and views_ have stopped growing and their storage no longer moves.
    assets_ = shell::EmbeddedAssets{files_, views_};
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<unsigned char>> blobs_;
  std::vector<std::size_t> sizes_;
  std::vector<std::string> hashes_;
  std::vector<shell::EmbeddedFile> files_;
  std::vector<std::string_view> views_;
  shell::EmbeddedAssets assets_;
};

using test::TempDir;

inline void write_file(const std::filesystem::path& path, const std::string& data) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream flushes and closes at the end of this statement, so the file can be read
  // straight away.
  std::ofstream(path, std::ios::binary) << data;
}

// A file that can't be opened reads as an empty string, not as an error.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace nolu::testing
