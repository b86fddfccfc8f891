#pragma once
// Window states on a GTK toplevel: showing again after a hide, stacking
// level, every-workspace (sticky), fullscreen, pointer pass-through, minimised.
#include <gtk/gtk.h>

#include <cstdint>

#include "common/result.h"

namespace nolu::platform::gtk {

// A window hidden a moment ago may still be on its way off the screen in the
// window manager; mapped again before it is done, the window manager can lose
// the map or the window's states. Shows the window now, or as soon as the
// window manager has finished (bounded), unless a hide comes first.
void show_after_withdrawal(GtkWindow* window);
// Hides the window and drops a show still waiting.
void hide_window(GtkWindow* window);
// Shown, or a show is waiting for the window manager.
bool is_shown(GtkWindow* window);

// Below 0: kept below other windows; above 0: kept above; 0: neither.
void apply_level(GtkWindow* window, std::int64_t level);
// The behaviour word's every-workspace bit: sticky on or off.
void apply_collection_behavior(GtkWindow* window, std::uint64_t behavior);
void apply_fullscreen(GtkWindow* window, bool on);
// An empty input shape lets the pointer through; kept across realize.
void apply_ignore_cursor_events(GtkWindow* window, bool ignore);

// Without a compositor the see-through pixels of a window show as black
// garbage: the opaque backing under the page is shown then, and hidden again
// for a see-through window once a compositor runs.
void keep_opaque_without_compositor(GtkWidget* backing, bool see_through);

// Some window managers drop the above state when a window goes full screen:
// asks for it again then, while *level says above, and checks it was kept.
// level must outlive the window.
void keep_above_through_fullscreen(GtkWindow* window, const std::int64_t* level);
void unminimize(GtkWindow* window);
// The window manager's move, from where the pointer is, with the primary button.
Status begin_move_from_pointer(GtkWindow* window);
bool is_minimized(GtkWindow* window);

}  // namespace nolu::platform::gtk
