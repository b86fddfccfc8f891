/*
 * Writes a last report to standard error and a cache file when the program panics or terminates,
 * then aborts. Both ways in, panic and the terminate handler, fill a PanicInfo and pass it to
 * run_hook_and_abort, which calls panic_hook. The hook formats the report, shortens it, replaces
 * long token-like runs and only then writes it out. Failures on this path are reported or
 * swallowed, never allowed to stop the abort.
 */
#include "common/panic.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

namespace nolu {
namespace {

constexpr std::size_t kMaxReportChars = 2048;
// A run of 15 token characters is kept and one of 16 is replaced.
constexpr std::size_t kMinRedactedRun = 16;
constexpr std::string_view kRedacted = "[REDACTED]";
constexpr const char* kIdentifier = "com.nolu.app";
constexpr const char* kLogFileName = "last_panic.txt";

// Set while this thread runs the hook: a panic from inside it aborts at once
// instead of looping.
thread_local bool t_in_hook = false;

// A slash is not a token character, so each part of a path is measured by itself: in
// "common/http_client.cpp" the longest run has 15 characters and stays.
bool is_token_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  std::uint32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects code points written in more bytes than they need: C0 80 decodes to 0, below the
  // two-byte minimum of 0x80. Surrogates and values above 0x10FFFF are refused as well.
  static constexpr std::uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Debug form of a string: quoted, with quotes, backslashes and control
// characters escaped.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::optional<std::filesystem::path> home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no figure, hence the fallback size.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  for (;;) {
    passwd pw{};
    passwd* found = nullptr;
    const int rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
    // Doubles a buffer that is too small until it has reached 1 MiB; from 16384 bytes that takes
    // six steps. After that ERANGE counts as failure.
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
      return std::nullopt;
    }
    // pw_dir points into buf, so the path must copy it before buf goes away.
    return std::filesystem::path(found->pw_dir);
  }
}

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void write_log_file(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  // A failure here is only reported; the open below is still tried and decides whether the log can
  // be written.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    write_stderr("[nolu] panic dir create failed: " + ec.message() + "\n");
  }
  errno = 0;
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) {
    write_stderr(std::string("[nolu] panic log write failed: ") + std::strerror(errno) + "\n");
    return;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Saved now because fclose may change errno.
  const int write_errno = errno;
  // Short text can sit in the stdio buffer until the close, so a full disk may show up only here.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    const int err = !written ? write_errno : errno;
    write_stderr(std::string("[nolu] panic log write failed: ") + std::strerror(err) + "\n");
  }
}

[[noreturn]] void run_hook_and_abort(const PanicInfo& info) {
  // The flag is never cleared, because no path leads back out of this function.
  if (t_in_hook) std::abort();
  t_in_hook = true;
  try {
    panic_hook(info);
  } catch (...) {
    // The process ends either way; a failing hook must not change that.
  }
  std::abort();
}

// Rethrowing the current exception is how its type and message are read. No location is known
// here, so the report says "None".
[[noreturn]] void on_terminate() {
  PanicInfo info;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      info.message = e.what();
    } catch (...) {
      info.message = "uncaught exception of unknown type";
    }
  } else {
    info.message = "terminate called without an active exception";
  }
  run_hook_and_abort(info);
}

}  // namespace

std::string format_panic_report(const PanicInfo& info) {
  std::string description = "panicked at ";
  std::string location = "None";
  if (info.location) {
    const PanicLocation& at = *info.location;
    const std::string line = std::to_string(at.line);
    const std::string col = std::to_string(at.col);
    description += at.file + ":" + line + ":" + col;
    location = "Some(Location { file: " + debug_quoted(at.file) + ", line: " + line +
               ", col: " + col + " })";
  } else {
    description += "<unknown>";
  }
  if (info.message) description += ":\n" + *info.message;
  return "[PANIC] " + description + "\nLocation: " + location + "\n";
}

std::string cut_and_redact(std::string_view report) {
  // Cut to the first scalar values; an invalid byte counts as one U+FFFD.
  std::string cut;
  // A scalar value takes at most four bytes in UTF-8.
  cut.reserve(std::min(report.size(), kMaxReportChars * 4));
  std::size_t chars = 0;
  for (std::size_t i = 0; i < report.size() && chars < kMaxReportChars; ++chars) {
    const std::size_t len = utf8_sequence_length(report, i);
    if (len == 0) {
      cut += "\xEF\xBF\xBD";
      i += 1;
    } else {
      cut.append(report.substr(i, len));
      i += len;
    }
  }

  std::string out;
  out.reserve(cut.size());
  std::size_t i = 0;
  while (i < cut.size()) {
    if (!is_token_char(static_cast<unsigned char>(cut[i]))) {
      out += cut[i++];
      continue;
    }
    std::size_t end = i;
    while (end < cut.size() && is_token_char(static_cast<unsigned char>(cut[end]))) ++end;
    // The replacement has 10 characters and stands for at least 16, so redaction cannot push the
    // text back over the limit.
    if (end - i >= kMinRedactedRun) {
      out += kRedacted;
    } else {
      out.append(cut, i, end - i);
    }
    i = end;
  }
  return out;
}

std::optional<std::filesystem::path> panic_log_path() {
  std::filesystem::path cache;
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // An empty or relative value is ignored in favour of the home directory. With neither available
  // there is no path, and panic_hook writes to standard error only.
  if (xdg != nullptr && *xdg == '/') {
    cache = xdg;
  } else if (auto home = home_directory()) {
    cache = *home / ".cache";
  } else {
    return std::nullopt;
  }
  return cache / kIdentifier / kLogFileName;
}

void panic_hook(const PanicInfo& info) {
  const std::string text = cut_and_redact(format_panic_report(info));
  // Standard error comes first, so the report is out even if the file cannot be written.
  write_stderr(text + "\n");
  if (auto file = panic_log_path()) write_log_file(*file, text);
}

// Needed only for terminations such as uncaught exceptions; panic reaches the hook without it.
void install_panic_hook() { std::set_terminate(on_terminate); }

void panic(std::string_view message, std::source_location where) {
  PanicInfo info;
  info.message = std::string(message);
  info.location = PanicLocation{where.file_name(), where.line(), where.column()};
  run_hook_and_abort(info);
}

}  // namespace nolu
