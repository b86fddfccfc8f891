/*
 * Lets one framing run through at a time and turns its outcome into a JSON reply or an error. A
 * run takes the process-wide flag, asks for accessibility trust, reads the screens on the main
 * thread, works through other programs' windows on the calling thread, then goes back to the main
 * thread for the main window. The permission commands ask the same trust question without touching
 * the flag.
 */
#include "window_framing/commands.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/main_thread.h"
#include "nolu_accessibility.h"
#include "platform/window_labels.h"
#include "window_framing/framing.h"
#include "window_framing/geometry.h"

namespace nolu::window_framing {
namespace {

std::atomic<bool> framing_in_progress{false};

// Holds the process-wide framing flag; whatever ends the run, the flag is
// cleared with it.
class RunFlag {
 public:
  // exchange hands back the previous value, so of two overlapping runs the first gets false and
  // holds the flag, while the second gets true and does not.
  RunFlag() : held_(!framing_in_progress.exchange(true)) {}
  // A refused run must leave the flag alone, or it would let a third run in beside the one still
  // working.
  ~RunFlag() {
    if (held_) framing_in_progress.store(false);
  }
  RunFlag(const RunFlag&) = delete;
  RunFlag& operator=(const RunFlag&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// An empty sink also spares the pass from building its trace lines, since it tests the sink first.
DebugSink debug_sink() {
  if (std::getenv("NOLU_FRAME_DEBUG") == nullptr) return {};
  return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

Result<FramingCounts> run_pass(shell::Shell& shell, double ph, double pv) {
  platform::Platform& platform = shell.platform();
  auto screens =
      run_on_main_thread(platform.loop(), [&] { return screen_frames(platform.screens()); });
  if (!screens) return Error{screens.error()};
  return frame_windows_blocking(*platform.services().accessibility, *screens, ph, pv,
                                static_cast<int>(::getpid()), debug_sink());
}

}  // namespace

Result<Json> frame_active_space_windows(shell::Shell& shell, double padding_h_pct,
                                        double padding_v_pct) {
  RunFlag flag;
  if (!flag.held()) return make_error("busy");
  platform::Platform& platform = shell.platform();
  if (!native::is_trusted(platform.services().accessibility.get(), 0))
    return make_error("accessibility_denied");
  const double ph = padding_fraction(padding_h_pct);
  const double pv = padding_fraction(padding_v_pct);

  // Placeholder: run_pass overwrites it, or a catch returns before it is read.
  Result<FramingCounts> counts = make_error("");
  try {
    counts = run_pass(shell, ph, pv);
  } catch (const std::exception& e) {
    return make_error(std::string("join_error: ") + e.what());
  } catch (...) {
    return make_error("join_error: unknown failure");
  }
  if (!counts) return Error{counts.error()};

  // Adds 1 to reshaped when the main window changed, so 3 foreign windows plus ours give 4. A
  // missing or unchanged main window adds nothing, to skipped either.
  auto main_fit = run_on_main_thread(platform.loop(), [&]() -> int {
    platform::Window* main = shell.window(platform::kMainWindow);
    if (!main) return 0;
    return fit_window_to_monitor(*main, screen_frames(platform.screens()), ph, pv);
  });
  if (!main_fit) return Error{main_fit.error()};

  return Json{{"reshaped", counts->reshaped + static_cast<std::uint32_t>(*main_fit)},
              {"skipped", counts->skipped}};
}

void provide_framing_commands(commands::CommandRegistry& registry) {
  registry.provide(
      "frame_active_space_windows", [](shell::Shell& shell, const commands::Args& args) {
        return frame_active_space_windows(shell, args.num("paddingHPct"), args.num("paddingVPct"));
      });
  registry.provide(
      "check_accessibility_permission", [](shell::Shell& shell, const commands::Args&) {
        return Result<Json>(
            Json(native::is_trusted(shell.platform().services().accessibility.get(), 0) == 1));
      });
  registry.provide(
      "request_accessibility_permission", [](shell::Shell& shell, const commands::Args&) {
        return Result<Json>(
            Json(native::is_trusted(shell.platform().services().accessibility.get(), 1) == 1));
      });
}

}  // namespace nolu::window_framing
