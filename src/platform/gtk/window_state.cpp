#include "platform/gtk/window_state.h"

#include "platform/window.h"

namespace nolu::platform::gtk {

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
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window), empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window), nullptr);
  }
}

void unminimize(GtkWindow* window) { gtk_window_deiconify(window); }

void begin_move_from_pointer(GtkWindow* window) {
  if (!gtk_widget_get_visible(GTK_WIDGET(window)))
    throw std::runtime_error("a hidden window cannot be moved");
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) throw std::runtime_error("no pointer to move the window with");
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

bool is_minimized(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

}  // namespace nolu::platform::gtk
