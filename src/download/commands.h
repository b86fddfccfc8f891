#pragma once
// The download and cache commands: download_video, cache_audio_file,
// get_video_cache_path, delete_video_cache, get_video_file_size (all Task).
#include "commands/commands.h"
#include "download/cache.h"

namespace nolu::download {

void provide_download_commands(commands::CommandRegistry& registry);

// The context the commands work in: the shell's HTTP client and active
// downloads, the deployment's allow-list and CA, the data directory, and
// progress events through the shell.
Result<DownloadContext> download_context(shell::Shell& shell);

// At start, before any command runs: partial files left by killed downloads.
void remove_download_leftovers(shell::Shell& shell);

}  // namespace nolu::download
