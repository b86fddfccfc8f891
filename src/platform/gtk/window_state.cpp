/*
 * Shows, hides and restacks GTK windows, allowing for an X11 window manager that answers late. A
 * show goes out at once or is parked until the old withdrawal is done or overdue; both routes end
 * in a timed check that repeats the map request if it got lost. The records of a parked show and
 * of a check hang on the widget as object data, and their destroy functions stop the timers and
 * the event filter, so clearing a key cancels the work. Hiding clears both keys before it touches
 * the widget. The later functions turn levels, behaviour bits and flags into GTK calls, and ask
 * again for "above" after a switch to full screen.
 */
#include "platform/gtk/window_state.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// Xlib's Status macro would shadow ours.
#undef Status

#include <cstdio>

#include "common/panic.h"
#include "platform/window.h"

namespace nolu::platform::gtk {
namespace {

constexpr const char* kPendingShow = "nolu-pending-show";
constexpr const char* kMapCheck = "nolu-map-check";
// A window manager that never marks the window withdrawn gets it back after this.
constexpr guint kWithdrawalWaitMs = 1000;
// How often, and how many times, a show the window manager has not taken up
// is asked for again.
constexpr guint kMapCheckMs = 500;
// Ticks 1 to 20 take the counter from 20 down to 0 and each may ask again; tick 21 makes it -1 and
// gives up, about 10.5 seconds after the show.
constexpr int kMapChecks = 20;

// The window manager still manages the window: it has not yet marked it
// withdrawn, as it does once it has taken it off the screen.
bool withdrawal_unfinished(GdkWindow* gdk) {
  // A widget that was never realized has no GdkWindow, and other backends have no WM_STATE: there
  // is nothing to wait for.
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return false;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Atom wm_state = gdk_x11_get_xatom_by_name_for_display(display, "WM_STATE");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  // Without the trap, an X error on a window that has just gone would end the program.
  gdk_x11_display_error_trap_push(display);
  const bool read = XGetWindowProperty(x, GDK_WINDOW_XID(gdk), wm_state, 0, 1, False, wm_state,
                                       &type, &format, &count, &rest, &data) == Success;
  // A missing property also reads as Success, but with format 0, and counts as not managed. Xlib
  // hands out 32-bit items as longs, even where a long has 64 bits. An iconified window is not
  // withdrawn, so it counts as managed.
  const bool managed = read && data && format == 32 && count >= 1 &&
                       reinterpret_cast<const long*>(data)[0] != WithdrawnState;
  if (data) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(display);
  return managed;
}

// Neither on the screen nor taken up by the window manager.
bool map_not_taken_up(GdkWindow* gdk) {
  // A managed window needs no new request even when it is unmapped, as a minimized one may be.
  if (!gdk || !GDK_IS_X11_WINDOW(gdk) || withdrawal_unfinished(gdk)) return false;
  GdkDisplay* display = gdk_window_get_display(gdk);
  XWindowAttributes attributes{};
  gdk_x11_display_error_trap_push(display);
  const bool read =
      XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk), &attributes) != 0;
  gdk_x11_display_error_trap_pop_ignored(display);
  return read && attributes.map_state == IsUnmapped;
}

// Owned by the widget's object data, so the bare widget pointer does not outlive the widget.
struct MapCheck {
  GtkWidget* widget;
  guint timeout = 0;
  int left = kMapChecks;
};

// Maps and unmaps in quick succession can leave a map request in the window
// manager's queue behind a stale unmap; it then drops the map and the window
// stays off the screen while GTK counts it shown. The map is asked again
// until the window manager takes the window up.
gboolean on_map_check(gpointer data) {
  return guard_callback([&]() -> gboolean {
    auto* check = static_cast<MapCheck*>(data);
    GtkWidget* widget = check->widget;
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // The order matters: the counter drops only for a window that should be visible and is not
    // taken up. Past this test gdk is not null.
    if (!gtk_widget_get_visible(widget) || !map_not_taken_up(gdk) || --check->left < 0) {
      // Zeroed first so that drop_map_check does not remove the source now running. Clearing the
      // key then frees check, which must not be used afterwards.
      check->timeout = 0;
      g_object_set_data(G_OBJECT(widget), kMapCheck, nullptr);
      return G_SOURCE_REMOVE;
    }
    GdkDisplay* display = gdk_window_get_display(gdk);
    gdk_x11_display_error_trap_push(display);
    // Goes straight to X, because gtk_widget_show does nothing for a widget GTK already counts as
    // visible.
    XMapWindow(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk));
    gdk_x11_display_error_trap_pop_ignored(display);
    return G_SOURCE_CONTINUE;
  });
}

void drop_map_check(gpointer data) {
  auto* check = static_cast<MapCheck*>(data);
  if (check->timeout) g_source_remove(check->timeout);
  delete check;
}

void show_and_confirm(GtkWidget* widget) {
  gtk_widget_show(widget);
  auto* check = new MapCheck{widget};
  check->timeout = g_timeout_add(kMapCheckMs, on_map_check, check);
  // Replacing the data under this key also drops a check left from an earlier show.
  g_object_set_data_full(G_OBJECT(widget), kMapCheck, check, drop_map_check);
}

// Holds its own reference to the GdkWindow, so the filter can still be removed if the widget lets
// go of that window first.
struct PendingShow {
  GtkWidget* widget;
  GdkWindow* gdk;
  guint timeout = 0;
};

// The caller's PendingShow is freed by the first line; the widget pointer was copied into the
// parameter and stays usable.
void show_pending_now(GtkWidget* widget) {
  g_object_set_data(G_OBJECT(widget), kPendingShow, nullptr);  // drops the watch
  show_and_confirm(widget);
}

GdkFilterReturn on_window_property(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  return guard_callback([&] {
    auto* pending = static_cast<PendingShow*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    // The state is read again because WM_STATE also changes for other reasons, such as a switch
    // from normal to iconic.
    if (event->type == PropertyNotify &&
        event->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(
                                     gdk_window_get_display(pending->gdk), "WM_STATE") &&
        !withdrawal_unfinished(pending->gdk))
      show_pending_now(pending->widget);
    return GDK_FILTER_CONTINUE;
  });
}

gboolean on_withdrawal_overdue(gpointer data) {
  return guard_callback([&] {
    auto* pending = static_cast<PendingShow*>(data);
    // This source ends by its return value, so drop_pending_show must not remove it too.
    pending->timeout = 0;
    show_pending_now(pending->widget);
    return G_SOURCE_REMOVE;
  });
}

void drop_pending_show(gpointer data) {
  auto* pending = static_cast<PendingShow*>(data);
  gdk_window_remove_filter(pending->gdk, on_window_property, pending);
  if (pending->timeout) g_source_remove(pending->timeout);
  g_object_unref(pending->gdk);
  delete pending;
}

}  // namespace

void show_after_withdrawal(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  // A second show during the wait keeps the first watch and its deadline.
  if (gtk_widget_get_visible(widget) || g_object_get_data(G_OBJECT(widget), kPendingShow)) return;
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!withdrawal_unfinished(gdk)) {
    show_and_confirm(widget);
    return;
  }
  auto* pending = new PendingShow{widget, GDK_WINDOW(g_object_ref(gdk))};
  // X reports property changes only to clients that select them. If the withdrawal ends between
  // the test above and this call, no event comes and the timeout shows the window.
  gdk_window_set_events(
      gdk, static_cast<GdkEventMask>(gdk_window_get_events(gdk) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(gdk, on_window_property, pending);
  pending->timeout = g_timeout_add(kWithdrawalWaitMs, on_withdrawal_overdue, pending);
  g_object_set_data_full(G_OBJECT(widget), kPendingShow, pending, drop_pending_show);
}

void hide_window(GtkWindow* window) {
  // Must go first: a watch left behind would bring the window back after the hide.
  g_object_set_data(G_OBJECT(window), kPendingShow, nullptr);
  g_object_set_data(G_OBJECT(window), kMapCheck, nullptr);
  gtk_widget_hide(GTK_WIDGET(window));
}

// A parked show counts as shown, so callers see the result they asked for during the wait.
bool is_shown(GtkWindow* window) {
  return gtk_widget_get_visible(GTK_WIDGET(window)) ||
         g_object_get_data(G_OBJECT(window), kPendingShow) != nullptr;
}

// Only the side of normal counts: one step above and five steps above give the same stacking.
void apply_level(GtkWindow* window, std::int64_t level) {
  gtk_window_set_keep_below(window, level < kNormalWindowLevel);
  gtk_window_set_keep_above(window, level > kNormalWindowLevel);
}

void apply_collection_behavior(GtkWindow* window, std::uint64_t behavior) {
  if (behavior & kJoinAllWorkspaces)
    gtk_window_stick(window);
  else
    gtk_window_unstick(window);
}

void apply_fullscreen(GtkWindow* window, bool on) {
  if (on)
    gtk_window_fullscreen(window);
  else
    gtk_window_unfullscreen(window);
}

void apply_ignore_cursor_events(GtkWindow* window, bool ignore) {
  // GTK keeps the shape and sets it again whenever the window is realized.
  if (ignore) {
    // An empty region takes no input, so clicks pass through; a null region below gives the whole
    // window its input back.
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window), empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window), nullptr);
  }
}

namespace {

constexpr const char* kSeeThrough = "nolu-see-through";
constexpr guint kAboveCheckMs = 1000;

// Called directly and as the "composited-changed" handler. The backing is hidden only if the
// window is see-through, has alpha and a compositor runs; if one of these fails, it is shown.
void update_backing(GdkScreen* screen, GtkWidget* backing) {
  guard_callback([&] {
    const bool see_through = g_object_get_data(G_OBJECT(backing), kSeeThrough) != nullptr;
    // A window made before a compositor started has no alpha: it stays opaque.
    const bool has_alpha = gtk_widget_get_visual(backing) == gdk_screen_get_rgba_visual(screen);
    gtk_widget_set_visible(backing,
                           !see_through || !has_alpha || !gdk_screen_is_composited(screen));
  });
}

// Some window managers (xfwm4) report only one of full screen and above,
// full screen winning; either keeps the window over the panels.
bool is_on_top(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk &&
         (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_ABOVE | GDK_WINDOW_STATE_FULLSCREEN));
}

// The reference keeps the window valid until the timer is gone; level is only borrowed, so
// check_above tests for a mapped window before reading it.
struct AboveCheck {
  GtkWindow* window;
  const std::int64_t* level;
};

gboolean check_above(gpointer data) {
  return guard_callback([&]() -> gboolean {
    auto* check = static_cast<AboveCheck*>(data);
    GtkWindow* window = check->window;
    // A destroyed window is unmapped; its level is gone with its owner.
    if (gtk_widget_get_mapped(GTK_WIDGET(window)) && *check->level > kNormalWindowLevel &&
        !is_on_top(window)) {
      const char* title = gtk_window_get_title(window);
      std::fprintf(stderr, "[nolu] %s: the window manager did not keep it above, asked again\n",
                   title ? title : "window");
      gtk_window_set_keep_above(window, TRUE);
    }
    return G_SOURCE_REMOVE;
  });
}

// Runs when the timeout source is destroyed, after its single tick.
void drop_above_check(gpointer data) {
  auto* check = static_cast<AboveCheck*>(data);
  g_object_unref(check->window);
  delete check;
}

gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  return guard_callback([&]() -> gboolean {
    const auto* level = static_cast<const std::int64_t*>(data);
    // Both masks are needed: the first says the bit changed, the second that it is now set, so
    // leaving full screen does nothing.
    const bool went_fullscreen = (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
                                 (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN);
    if (!went_fullscreen || *level <= kNormalWindowLevel) return FALSE;
    gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
    auto* check = new AboveCheck{GTK_WINDOW(g_object_ref(widget)), level};
    g_timeout_add_full(G_PRIORITY_DEFAULT, kAboveCheckMs, check_above, check, drop_above_check);
    return FALSE;
  });
}

}  // namespace

void keep_opaque_without_compositor(GtkWidget* backing, bool see_through) {
  if (see_through) g_object_set_data(G_OBJECT(backing), kSeeThrough, GINT_TO_POINTER(1));
  GdkScreen* screen = gtk_widget_get_screen(backing);
  update_backing(screen, backing);
  // The connection ends with the backing, which the screen may outlive.
  g_signal_connect_object(screen, "composited-changed", G_CALLBACK(update_backing), backing,
                          GConnectFlags(0));
}

// The level is read at each event, so later changes count without reconnecting; the pointer must
// stay valid while the handler can run.
void keep_above_through_fullscreen(GtkWindow* window, const std::int64_t* level) {
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state),
                   const_cast<std::int64_t*>(level));
}

void unminimize(GtkWindow* window) { gtk_window_deiconify(window); }

// The drag starts at the pointer's current root position and assumes the primary button is the one
// held.
Status begin_move_from_pointer(GtkWindow* window) {
  if (!gtk_widget_get_visible(GTK_WIDGET(window)))
    return make_error("a hidden window cannot be moved");
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return make_error("no pointer to move the window with");
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  return {};
}

bool is_minimized(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

}  // namespace nolu::platform::gtk
