/*
 * Puts windows at desktop level on X11 and keeps them correctly stacked against another program's
 * desktop window. Switching a window on saves its settings, changes its type and hints while it is
 * off the screen, and records it by label; switching it off undoes this. The stacking waits for
 * the map event, then reads the window manager's client list, has a plan made from the candidates
 * found and carries it out. Changes to the client list or to compositing repeat that work for the
 * recorded windows after a short delay. Windows are borrowed, and their entries go away when the
 * widget is destroyed.
 */
#include "platform/gtk/desktop_placement_gtk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib's Status macro would shadow ours.
#undef Status

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/panic.h"
#include "platform/gtk/web_window.h"
#include "platform/gtk/window_state.h"
#include "platform/window.h"

namespace nolu::platform {
namespace gtk {
namespace {

// A desktop program that starts maps its window shortly after the window
// manager lists it.
constexpr guint kRecheckDelayMs = 250;

// Returns an empty list when the property is missing or isn't in 32-bit format. At most 4096
// entries are read.
std::vector<::Window> window_list(Display* x, ::Window root, Atom property) {
  std::vector<::Window> out;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, root, property, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                         &rest, &data) == Success &&
      data && format == 32) {
    // Xlib hands out 32-bit property items as an array of long, which is 8 bytes each on 64-bit
    // Linux, so reading them as 32-bit integers would give wrong ids.
    auto* ids = reinterpret_cast<unsigned long*>(data);
    out.assign(ids, ids + count);
  }
  if (data) XFree(data);
  return out;
}

// A window may list several types in order of preference; a match anywhere among the first 32
// counts. Without the property the answer is false.
bool has_desktop_type(Display* x, ::Window id) {
  Atom desktop = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(x, id, XInternAtom(x, "_NET_WM_WINDOW_TYPE", False), 0, 32, False, XA_ATOM,
                         &type, &format, &count, &rest, &data) == Success &&
      data && format == 32) {
    auto* atoms = reinterpret_cast<unsigned long*>(data);
    found = std::find(atoms, atoms + count, desktop) != atoms + count;
  }
  if (data) XFree(data);
  return found;
}

// Other clients' windows may go away while they are read: each is read
// under a GDK error trap and skipped when it failed.
std::optional<DesktopCandidate> read_candidate(GdkDisplay* display, ::Window id) {
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  DesktopCandidate c;
  c.id = id;
  XWindowAttributes attrs{};
  int rx = 0, ry = 0;
  ::Window child = None;
  // The attributes give a position relative to the parent, which is often a window manager's
  // frame. Translating the window's own corner (0, 0) gives its place on the root window instead.
  const bool read = XGetWindowAttributes(x, id, &attrs) &&
                    XTranslateCoordinates(x, id, DefaultRootWindow(x), 0, 0, &rx, &ry, &child);
  if (read) {
    c.desktop_type = has_desktop_type(x, id);
    // IsViewable also requires the ancestors to be mapped, so a window inside an unmapped frame
    // doesn't count as mapped.
    c.mapped = attrs.map_state == IsViewable;
    c.argb = attrs.depth == 32;
    c.frame = {static_cast<double>(rx), static_cast<double>(ry), static_cast<double>(attrs.width),
               static_cast<double>(attrs.height)};
  }
  // The pop stands first in the condition so that it runs on every path and the push stays
  // balanced. It also reports errors from requests that get no direct reply.
  if (gdk_x11_display_error_trap_pop(display) != 0 || !read) return std::nullopt;
  return c;
}

// Some window managers (icewm) fit even a desktop window into the work
// area when mapping it; asked again once mapped, they give it the monitor.
void unsqueeze(GdkWindow* window, const Rect& monitor, const Rect& work) {
  GdkDisplay* display = gdk_window_get_display(window);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const ::Window id = GDK_WINDOW_XID(window);
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attrs{};
  int rx = 0, ry = 0;
  ::Window child = None;
  if (XGetWindowAttributes(x, id, &attrs) &&
      XTranslateCoordinates(x, id, DefaultRootWindow(x), 0, 0, &rx, &ry, &child)) {
    const Rect now{static_cast<double>(rx), static_cast<double>(ry),
                   static_cast<double>(attrs.width), static_cast<double>(attrs.height)};
    // Acts only when the window fills exactly the work area. With a 1920x1080 monitor and a 40
    // pixel panel, a window of 1920x1040 is asked to become 1920x1080; any other size is left as
    // it is, and so is a monitor without reserved space.
    if (now == work && work != monitor)
      XMoveResizeWindow(x, id, static_cast<int>(monitor.x), static_cast<int>(monitor.y),
                        static_cast<unsigned>(monitor.width),
                        static_cast<unsigned>(monitor.height));
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

// Places the window directly above or below sibling, which belongs to another client. Both routes
// are requests to the window manager, and errors are ignored because the sibling may vanish at any
// time.
void restack(GdkWindow* window, ::Window sibling, int detail) {
  GdkDisplay* display = gdk_window_get_display(window);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const ::Window id = GDK_WINDOW_XID(window);
  gdk_x11_display_error_trap_push(display);
  if (gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(window),
                                          gdk_atom_intern_static_string("_NET_RESTACK_WINDOW"))) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(x, "_NET_RESTACK_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // a pager-like request: honoured as asked
    event.xclient.data.l[1] = static_cast<long>(sibling);
    event.xclient.data.l[2] = detail;
    // Sent to the root window with the substructure masks, since that is where a window manager
    // listens for such requests.
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
  } else {
    XWindowChanges changes{};
    changes.sibling = sibling;
    changes.stack_mode = detail;
    // A plain configure request fails when the window manager has put the two windows into
    // different frames, as they are then no longer siblings. This Xlib call handles that case by
    // sending the request to the root window.
    XReconfigureWMWindow(x, id, DefaultScreen(x), CWSibling | CWStackMode, &changes);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

class GtkDesktopPlacement final : public DesktopPlacement {
 public:
  ~GtkDesktopPlacement() override {
    // Every callback below was registered with this as its data, so all of them have to be removed
    // before the object goes away.
    for (auto& [label, placed] : placed_) forget(placed);
    if (recheck_) g_source_remove(recheck_);
    if (root_) gdk_window_remove_filter(root_, &GtkDesktopPlacement::on_root_event, this);
    if (screen_) g_signal_handlers_disconnect_by_data(screen_, this);
  }

  Status set_desktop_level(Window& window, bool on) override {
    auto* web = dynamic_cast<WebWindow*>(&window);
    if (!web)
      return make_error("window '" + window.label() + "' cannot be placed at desktop level");
    GtkWindow* gtk = web->gtk_window();
    auto it = placed_.find(window.label());
    if (on) {
      // A second switch-on must stop here: it would otherwise save the desktop settings as the
      // ones to give back.
      if (it != placed_.end()) return {};
      // What the window had before, so switching off gives it back.
      Placed placed{Saved{window.level(), window.collection_behavior(),
                          gtk_window_get_skip_taskbar_hint(gtk) != FALSE,
                          gtk_window_get_skip_pager_hint(gtk) != FALSE},
                    web};
      // Lives until the return, so a shown window reappears only after the hints are set, the map
      // handler is connected and the entry is stored. The map event then finds the entry and
      // stacks the window.
      Unmapped unmapped(gtk, GDK_WINDOW_TYPE_HINT_DESKTOP);
      // A GTK window takes every level and behaviour word.
      (void)web->set_level(kNormalWindowLevel - 1);
      (void)web->set_collection_behavior(window.collection_behavior() | kJoinAllWorkspaces);
      gtk_window_set_skip_taskbar_hint(gtk, TRUE);
      gtk_window_set_skip_pager_hint(gtk, TRUE);
      // The X window is made now, with the type and hints on it from its
      // creation: whatever maps it later, the window manager reads them.
      gtk_widget_realize(GTK_WIDGET(gtk));
      placed.map_handler =
          g_signal_connect(gtk, "map-event", G_CALLBACK(&GtkDesktopPlacement::on_map), this);
      placed.destroy_handler =
          g_signal_connect(gtk, "destroy", G_CALLBACK(&GtkDesktopPlacement::on_destroy), this);
      placed_.emplace(window.label(), placed);
      watch_root();
      return {};  // stacked against a desktop program once mapped
    }
    if (it == placed_.end()) return {};
    // Copied because the erase destroys the entry. Entry and handlers go before the window is
    // shown again; otherwise on_map would put the below and sticky states back on it.
    Placed placed = it->second;
    placed_.erase(it);
    forget(placed);
    // Being stacked over the icons may have forced pointer events through the window; this returns
    // it to its own setting.
    apply_ignore_cursor_events(gtk, web->ignores_cursor_events());
    Unmapped unmapped(gtk, GDK_WINDOW_TYPE_HINT_NORMAL);
    (void)web->set_level(placed.saved.level);
    (void)web->set_collection_behavior(placed.saved.behavior);
    gtk_window_set_skip_taskbar_hint(gtk, placed.saved.skip_taskbar);
    gtk_window_set_skip_pager_hint(gtk, placed.saved.skip_pager);
    return {};
  }

  bool is_desktop_level(const Window& window) const override {
    return placed_.count(window.label()) != 0;
  }

  void set_icons_covered_handler(std::function<void()> handler) override {
    icons_covered_ = std::move(handler);
  }

 private:
  // The values from before the switch to desktop level, handed back unchanged when it ends.
  struct Saved {
    std::int64_t level;
    std::uint64_t behavior;
    bool skip_taskbar;
    bool skip_pager;
  };
  struct Placed {
    Saved saved;
    WebWindow* web = nullptr;
    gulong map_handler = 0;
    gulong destroy_handler = 0;
    // True while the latest plan has the window over the icons; it lets arrange report only the
    // change into that state.
    bool covering = false;
  };

  // Clears the handler ids after disconnecting, so a second call does nothing.
  static void forget(Placed& placed) {
    GtkWindow* gtk = placed.web->gtk_window();
    if (placed.map_handler) g_signal_handler_disconnect(gtk, placed.map_handler);
    if (placed.destroy_handler) g_signal_handler_disconnect(gtk, placed.destroy_handler);
    placed.map_handler = placed.destroy_handler = 0;
  }

  // Window managers read the type only when a window is mapped: a shown
  // window whose type changes is taken off the screen, gets the type and the
  // hints made while this lives, and is put back, so the window manager
  // reads all of them together.
  class Unmapped {
   public:
    Unmapped(GtkWindow* window, GdkWindowTypeHint hint) : window_(window) {
      // With the right type already in place nothing needs re-reading, so the window stays on
      // screen and the destructor does nothing.
      if (gtk_window_get_type_hint(window) == hint) return;
      remap_ = is_shown(window);
      // A window that isn't shown gets its new type without being hidden, and remap_ stays false
      // so that it isn't made visible by accident.
      if (remap_) hide_window(window);
      gtk_window_set_type_hint(window, hint);
    }
    ~Unmapped() {
      if (remap_) show_after_withdrawal(window_);
    }
    // A copy would bring the window back a second time, and possibly before the changes are
    // complete.
    Unmapped(const Unmapped&) = delete;
    Unmapped& operator=(const Unmapped&) = delete;

   private:
    GtkWindow* window_;
    bool remap_ = false;
  };

  // Stacks the window against the desktop program's window, if any: below a
  // see-through one, else above it with pointer events going through to it.
  void arrange(Placed& placed) {
    GtkWidget* widget = GTK_WIDGET(placed.web->gtk_window());
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // Without a mapped X11 window there is nothing to stack yet; the map event calls this again
    // later.
    if (!gdk || !gtk_widget_get_mapped(widget) || !GDK_IS_X11_WINDOW(gdk)) return;
    GdkDisplay* display = gdk_window_get_display(gdk);
    Display* x = GDK_DISPLAY_XDISPLAY(display);

    std::vector<::Window> ids =
        window_list(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST_STACKING", False));
    // The fallback list is in order of first mapping, not of stacking, but it still names the
    // windows to examine.
    if (ids.empty())
      ids = window_list(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST", False));
    std::vector<DesktopCandidate> others;
    for (::Window id : ids) {
      // Without this skip, our own placed windows, which carry the desktop type as well, could be
      // mistaken for another desktop program.
      if (gdk_x11_window_lookup_for_display(display, id)) continue;  // one of ours
      if (auto c = read_candidate(display, id)) others.push_back(*c);
    }

    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
    GdkRectangle m{0, 0, 0, 0}, work{0, 0, 0, 0};
    int scale = 1;
    if (monitor) {
      gdk_monitor_get_geometry(monitor, &m);
      gdk_monitor_get_workarea(monitor, &work);
      scale = gdk_monitor_get_scale_factor(monitor);
    }
    // GDK reports monitors in scaled units while X window frames are in device pixels. At scale 2
    // a monitor of 1920x1080 becomes 3840x2160, which can be compared with the candidates' frames.
    // Without a monitor the area stays empty.
    const Rect area{static_cast<double>(m.x * scale), static_cast<double>(m.y * scale),
                    static_cast<double>(m.width * scale), static_cast<double>(m.height * scale)};
    unsqueeze(
        gdk, area,
        Rect{static_cast<double>(work.x * scale), static_cast<double>(work.y * scale),
             static_cast<double>(work.width * scale), static_cast<double>(work.height * scale)});
    const StackingPlan plan =
        plan_desktop_stacking(others, area, gdk_screen_is_composited(gdk_window_get_screen(gdk)));

    GtkWindow* gtk = placed.web->gtk_window();
    const bool was_covering = placed.covering;
    // Updated before the switch, with the old value kept aside, because the handler below must
    // fire only when the window newly covers the icons.
    placed.covering = plan.mode == IconsStacking::OverIcons;
    switch (plan.mode) {
      case IconsStacking::NoDesktopProgram:
        apply_ignore_cursor_events(gtk, placed.web->ignores_cursor_events());
        return;
      case IconsStacking::BelowIcons:
        // A window that was over the icons earlier may still let pointer events through, so its
        // own setting is restored here too.
        apply_ignore_cursor_events(gtk, placed.web->ignores_cursor_events());
        restack(gdk, plan.sibling, Below);
        return;
      case IconsStacking::OverIcons:
        apply_ignore_cursor_events(gtk, true);
        restack(gdk, plan.sibling, Above);
        // Runs inside a walk over placed_, so the handler must not switch a window's level
        // directly: erasing an entry there would invalidate the iteration.
        if (!was_covering && icons_covered_) icons_covered_();
        return;
    }
  }

  void arrange_all() {
    for (auto& [label, placed] : placed_) arrange(placed);
  }

  // A desktop program starting or stopping changes the client list.
  void watch_root() {
    // Set up once and kept until destruction, even when no window is placed any more. If there is
    // no X11 screen, root_ stays null and the next switch-on tries again.
    if (root_) return;
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_SCREEN(screen)) return;
    root_ = gdk_screen_get_root_window(screen);
    // The existing mask is kept, because GDK itself depends on events from the root window.
    gdk_window_set_events(
        root_, static_cast<GdkEventMask>(gdk_window_get_events(root_) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root_, &GtkDesktopPlacement::on_root_event, this);
    // A compositor decides whether a see-through desktop window shows through.
    screen_ = screen;
    g_signal_connect(screen, "composited-changed", G_CALLBACK(&GtkDesktopPlacement::on_composited),
                     this);
  }

  void recheck_soon() {
    // A burst of changes leads to a single pass: later events find the timer pending and neither
    // add another nor push it back.
    if (!recheck_)
      recheck_ = g_timeout_add(kRecheckDelayMs, &GtkDesktopPlacement::on_recheck, this);
  }

  static void on_composited(GdkScreen*, gpointer self) {
    guard_callback([&] { static_cast<GtkDesktopPlacement*>(self)->recheck_soon(); });
  }

  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    return guard_callback([&] {
      auto* event = static_cast<XEvent*>(xevent);
      auto* placement = static_cast<GtkDesktopPlacement*>(self);
      // Root properties change often, so the cheap tests come first. The event is passed on in
      // every case, as GDK needs it too.
      if (event->type == PropertyNotify && !placement->placed_.empty() &&
          event->xproperty.atom == XInternAtom(event->xproperty.display, "_NET_CLIENT_LIST", False))
        placement->recheck_soon();
      return GDK_FILTER_CONTINUE;
    });
  }

  static gboolean on_recheck(gpointer self) {
    return guard_callback([&] {
      auto* placement = static_cast<GtkDesktopPlacement*>(self);
      // Cleared before the work, because returning G_SOURCE_REMOVE ends this timer. A change
      // during arrange_all can then start a new one, and the destructor won't remove a dead id.
      placement->recheck_ = 0;
      placement->arrange_all();
      return G_SOURCE_REMOVE;
    });
  }

  // A window manager still finishing the withdrawal of the last map can
  // delete the states the new map carried; asked for again once the window
  // is mapped, they hold.
  static void reassert_states(GtkWidget* widget) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk) return;
    gdk_window_set_skip_taskbar_hint(gdk, TRUE);
    gdk_window_set_skip_pager_hint(gdk, TRUE);
    gdk_window_set_keep_below(gdk, TRUE);
    gdk_window_stick(gdk);
  }

  static gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer self) {
    return guard_callback([&] {
      auto* placement = static_cast<GtkDesktopPlacement*>(self);
      // The states are asked for first and the stacking second, so that the request relative to
      // the desktop program's window is the last one sent.
      reassert_states(widget);
      for (auto& [label, placed] : placement->placed_)
        if (GTK_WIDGET(placed.web->gtk_window()) == widget) placement->arrange(placed);
      // FALSE lets the other handlers of the map event run.
      return FALSE;
    });
  }

  static void on_destroy(GtkWidget* widget, gpointer self) {
    guard_callback([&] {
      auto& placed = static_cast<GtkDesktopPlacement*>(self)->placed_;
      // Found by widget, since the signal doesn't carry the label. The handlers needn't be
      // disconnected here because they end with the widget.
      std::erase_if(placed, [widget](const auto& entry) {
        return GTK_WIDGET(entry.second.web->gtk_window()) == widget;
      });
    });
  }

  std::map<std::string, Placed> placed_;
  std::function<void()> icons_covered_;
  GdkWindow* root_ = nullptr;
  GdkScreen* screen_ = nullptr;
  // Zero means no recheck is pending.
  guint recheck_ = 0;
};

}  // namespace
}  // namespace gtk

// Creating the object doesn't touch the display; the root window is first watched when a window is
// switched on.
std::unique_ptr<DesktopPlacement> make_desktop_placement() {
  return std::make_unique<gtk::GtkDesktopPlacement>();
}

}  // namespace nolu::platform
