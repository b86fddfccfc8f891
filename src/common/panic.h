#pragma once
// The panic log: one report on standard error and in the caches folder, then
// the process aborts. Nothing unwinds past a panic.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace nolu {

struct PanicLocation {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t col = 0;
};

struct PanicInfo {
  std::optional<std::string> message;
  std::optional<PanicLocation> location;
};

// "[PANIC] panicked at f:l:c:\nmsg\nLocation: Some(Location { file: "f", line: l, col: c })\n"
std::string format_panic_report(const PanicInfo& info);
// First 2048 code points, then every run of >= 16 token characters -> "[REDACTED]".
std::string cut_and_redact(std::string_view report);
// home/.cache (or $XDG_CACHE_HOME)/com.nolu.app/last_panic.txt; nullopt without a home.
std::optional<std::filesystem::path> panic_log_path();

// Writes the report to stderr and to the log file. Returns; the caller aborts.
void panic_hook(const PanicInfo& info);

// Installs std::set_terminate so anything uncaught on any thread ends in the hook.
void install_panic_hook();

// Runs the hook once for this process and aborts.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// For C callbacks: runs fn, turning any exception into a panic.
template <class F>
auto guard_callback(F&& fn) noexcept -> decltype(fn()) {
  try {
    return fn();
  } catch (const std::exception& e) {
    panic(e.what());
  } catch (...) {
    panic("unknown exception in a callback");
  }
}

}  // namespace nolu
