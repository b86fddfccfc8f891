#pragma once
// The setup step's pieces and the handlers that keep the main window alive
// for the whole run. setup_app itself is declared in app/startup.h.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/window.h"
#include "shell/shell.h"

namespace nolu::app {

// Moves and sizes one window, in physical pixels; failures are logged.
void seed_window_geometry(shell::Shell& shell, std::string_view label, std::int32_t x,
                          std::int32_t y, std::uint32_t width, std::uint32_t height);

// A close request on "main": hides it instead. Returns true (the window stays).
bool on_main_window_close_request(shell::Shell& shell);

// The event that tells the main page a desktop program's icons are covered.
inline constexpr const char* kDesktopIconsCovered = "desktop-icons-covered";

// A reopen (a second launch): with no window of ours visible, shows and
// focuses "main"; otherwise nothing. Without a status-icon host the tray
// cannot bring "main" back, so a reopen always shows it.
void handle_reopen(shell::Shell& shell);

// How often the power monitor polls.
std::chrono::milliseconds power_poll_interval();

// Ends the background work the setup step and the dispatch started (power
// monitor, command workers). Before the shell goes away; idempotent.
void stop_background_work(shell::Shell& shell);

}  // namespace nolu::app
