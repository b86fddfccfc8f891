/*
 * Works out the application's data and cache directories from the environment, falling back to
 * fixed places under the home directory. Each directory is chosen on its own, so one may come from
 * its variable and the other from home. Nothing is created or checked on disk.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace nolu::platform {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  std::filesystem::path path(value);
  // Relative values are invalid by the base-directory rules and are ignored.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return std::filesystem::path(home);
  // The hint may be -1, hence the 16384 default. ERANGE doubles the buffer until it reaches 1 MiB;
  // a failure at that size gives no home.
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  while ((rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

Paths resolve_paths(const char* identifier) {
  Paths paths;
  paths.home = home_directory();
  const auto data = absolute_env("XDG_DATA_HOME");
  const auto cache = absolute_env("XDG_CACHE_HOME");
  if (data) {
    // With neither variable nor home, the path stays empty.
    paths.app_data = *data / identifier;
  } else if (paths.home) {
    paths.app_data = *paths.home / ".local" / "share" / identifier;
  }
  if (cache) {
    paths.app_cache = *cache / identifier;
  } else if (paths.home) {
    paths.app_cache = *paths.home / ".cache" / identifier;
  }
  return paths;
}

}  // namespace nolu::platform
