#pragma once
// Per-user directories of the application.
#include <filesystem>
#include <optional>

namespace nolu::platform {

struct Paths {
  std::filesystem::path app_data;   // $XDG_DATA_HOME/com.nolu.app (else ~/.local/share/...)
  std::filesystem::path app_cache;  // $XDG_CACHE_HOME/com.nolu.app (else ~/.cache/...)
  std::optional<std::filesystem::path> home;
};

// Reads the environment and the user database. identifier: "com.nolu.app".
Paths resolve_paths(const char* identifier);

}  // namespace nolu::platform
