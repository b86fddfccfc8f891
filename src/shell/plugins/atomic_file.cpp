/*
 * Replaces a file through a temporary sibling: create, set the mode, write, sync, close, rename,
 * sync the directory. The order matters, because the data must be on disk before the rename shows
 * it under the target's name. Once the temporary file exists, a failure up to and including the
 * rename removes it and reports the step.
 */
#include "shell/plugins/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nolu::shell::files {
namespace {

std::string describe(const std::filesystem::path& target, const char* step, int error) {
  return "cannot write " + target.string() + ": " + step + ": " + std::strerror(error);
}

// A write may take fewer bytes than asked, so the loop drops the written part and goes on with the
// rest.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A rename is durable only once the directory entry itself is on disk.
int sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int rc = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}

}  // namespace

std::string temp_prefix(const std::filesystem::path& target) {
  return target.filename().string() + ".tmp-";
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view data,
                             mode_t mode, const AtomicWriteHooks& hooks) {
  if (target.filename().empty())
    return make_error("cannot write " + target.string() + ": no file name");
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";

  std::string temp = (dir / (temp_prefix(target) + "XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return make_error(describe(target, "create a temporary file", errno));

  // The error code comes in as an argument because close and unlink may overwrite errno.
  auto fail = [&](const char* step, int error, bool close_fd) -> Status {
    if (close_fd) ::close(fd);
    ::unlink(temp.c_str());
    return make_error(describe(target, step, error));
  };

  if (::fchmod(fd, mode) != 0) return fail("set permissions", errno, true);
  // A write that returns 0 need not set errno, hence the EIO fallback.
  if (!write_all(fd, data)) return fail("write", errno ? errno : EIO, true);
  if (::fsync(fd) != 0) return fail("sync", errno, true);
  // No second close after a failed one: Linux has already released the descriptor.
  if (::close(fd) != 0) return fail("close", errno, false);

  if (hooks.before_rename) hooks.before_rename(temp);

  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("replace", errno, false);
  if (const int error = sync_directory(dir); error != 0)
    return make_error(describe(target, "sync its directory", error));
  return {};
}

}  // namespace nolu::shell::files
