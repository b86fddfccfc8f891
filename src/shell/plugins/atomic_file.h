#pragma once
// Replacing a file so that a reader (or the next start after a crash) sees
// either the whole old content or the whole new one, never a mix.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace nolu::shell::files {

struct AtomicWriteHooks {
  // Runs once the temporary file is complete and synced, just before it
  // replaces the target. Tests end the process here to stand for a crash.
  std::function<void(const std::filesystem::path& temp)> before_rename;
};

// The temporary files of target start with this: "<name>.tmp-".
std::string temp_prefix(const std::filesystem::path& target);

// Writes data to a new file beside target (same directory, so the rename
// stays on one file system), syncs it, renames it over target and syncs the
// directory. The new file gets mode. On failure target is left as it was and
// the temporary file is removed.
Status write_file_atomically(const std::filesystem::path& target, std::string_view data,
                             mode_t mode, const AtomicWriteHooks& hooks = {});

}  // namespace nolu::shell::files
