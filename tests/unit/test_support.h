#pragma once
// Helpers shared by the unit tests.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace nolu::test {

// A fresh directory under the system temp directory; the caller removes it.
inline std::filesystem::path make_temp_dir(const std::string& prefix = "nolu-test") {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  return pattern;
}

// A fresh directory, removed with all it holds when the test is done.
struct TempDir {
  explicit TempDir(const std::string& prefix = "nolu-test") : path(make_temp_dir(prefix)) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};

}  // namespace nolu::test
