/*
 * Lists, moves and resizes other programs' windows by reading their X11 properties and sending
 * EWMH requests to the root window, where the window manager picks them up. The private display
 * connection is opened on first use and kept until destruction, and one mutex guards it in the
 * public methods. A change runs prepare(), which restores a maximized window, then the request or
 * a plain Xlib call where EWMH support is lacking, then finish(), which turns an X error into a
 * failed Status. Callers see logical units with decorations included; X gets physical pixels.
 */
#include "platform/gtk/accessibility_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/x11_errors.h"

// Xlib's Status macro would shadow ours.
#undef Status

namespace nolu::platform {
namespace {

// EWMH gives this value instead of a desktop number to a window shown on all desktops.
constexpr long kAllDesktops = 0xFFFFFFFF;
constexpr long kSourcePager = 2;  // requests on the user's behalf
constexpr long kStateRemove = 0;
// How long a restore from maximized may take the window manager.
constexpr std::chrono::milliseconds kRestoreWait{500};
// How long new decorations may lag behind the restored state.
constexpr std::chrono::milliseconds kExtentsWait{100};

struct Atoms {
  Atom client_list_stacking, client_list, current_desktop, wm_desktop, wm_state, state_hidden,
      state_max_vert, state_max_horz, state_fullscreen, frame_extents, moveresize, wm_pid,
      window_type, type_normal, allowed_actions, action_move, action_resize, supported, icccm_state;
};

Atoms intern_atoms(Display* d) {
  const char* names[] = {"_NET_CLIENT_LIST_STACKING",
                         "_NET_CLIENT_LIST",
                         "_NET_CURRENT_DESKTOP",
                         "_NET_WM_DESKTOP",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_HIDDEN",
                         "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ",
                         "_NET_WM_STATE_FULLSCREEN",
                         "_NET_FRAME_EXTENTS",
                         "_NET_MOVERESIZE_WINDOW",
                         "_NET_WM_PID",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_NORMAL",
                         "_NET_WM_ALLOWED_ACTIONS",
                         "_NET_WM_ACTION_MOVE",
                         "_NET_WM_ACTION_RESIZE",
                         "_NET_SUPPORTED",
                         "WM_STATE"};
  constexpr int n = sizeof names / sizeof names[0];
  Atom atoms[n];
  // False creates atoms that do not exist yet, so later comparisons never deal with None.
  // Interning all names at once also saves a round trip for each.
  XInternAtoms(d, const_cast<char**>(names), n, False, atoms);
  // Positions here follow names[] and the field order of Atoms; a new atom must go in the same
  // place in all three.
  return Atoms{atoms[0],  atoms[1],  atoms[2],  atoms[3],  atoms[4],  atoms[5],  atoms[6],
               atoms[7],  atoms[8],  atoms[9],  atoms[10], atoms[11], atoms[12], atoms[13],
               atoms[14], atoms[15], atoms[16], atoms[17], atoms[18]};
}

// GDK's window scale on X11 comes from GDK_SCALE; logical = physical / scale.
double window_scale() {
  const char* env = std::getenv("GDK_SCALE");
  if (!env) return 1;
  // Text that is not a number parses as 0 and falls back to 1, which also keeps the later
  // divisions by the scale from dividing by zero.
  const int scale = std::atoi(env);
  return scale >= 1 ? scale : 1;
}

class X11AccessibilityWindows final : public AccessibilityWindows {
 public:
  X11AccessibilityWindows() : scale_(window_scale()) {}
  ~X11AccessibilityWindows() override { x11::close_private_display(display_); }

  // The window manager decides; X11 asks no permission of its clients.
  bool is_trusted(bool) override { return true; }

  Result<ForeignWindowList> list_windows() override {
    std::lock_guard lock(mutex_);
    if (Status ok = connect(); !ok) return Error{ok.error()};
    discard_events();
    ForeignWindowList list;
    if (auto desktop = cardinals(root_, atoms_.current_desktop, XA_CARDINAL); !desktop.empty())
      list.current_desktop = static_cast<int>(desktop[0]);
    // EWMH orders this list from bottom to top. The fallback below is in mapping order, so it says
    // nothing about which window is in front.
    std::vector<long> ids = cardinals(root_, atoms_.client_list_stacking, XA_WINDOW);
    if (ids.empty()) ids = cardinals(root_, atoms_.client_list, XA_WINDOW);
    // An empty list is a valid answer on an empty desktop; it is an error only if the window
    // manager announces neither property.
    if (ids.empty() && !supports(atoms_.client_list) && !supports(atoms_.client_list_stacking))
      return make_error("the window manager does not list its windows");
    for (long id : ids)
      if (auto w = describe(static_cast<Window>(id))) list.windows.push_back(std::move(*w));
    (void)x11::sync_and_take_error(display_);  // windows that vanished meanwhile
    return list;
  }

  Status set_position(std::uint32_t id, Point position) override {
    std::lock_guard lock(mutex_);
    if (Status ok = prepare(id); !ok) return ok;
    const long x = std::lround(position.x * scale_);
    const long y = std::lround(position.y * scale_);
    if (supports(atoms_.moveresize)) {
      // Bits 8 and 9 tell the window manager that x and y are given; the zero width and height are
      // ignored.
      moveresize(id, (1L << 8) | (1L << 9), x, y, 0, 0);
    } else {
      XMoveWindow(display_, id, static_cast<int>(x), static_cast<int>(y));
    }
    return finish(id);
  }

  Status set_size(std::uint32_t id, Size size) override {
    std::lock_guard lock(mutex_);
    if (Status ok = prepare(id); !ok) return ok;
    // Must be read after prepare(), since a maximized window may have different borders from the
    // restored one.
    const FrameExtents e = extents(id);
    // The requested size covers the frame, but X sizes the client area: 400 logical at scale 2
    // with 5 pixel borders gives 800 - 10 = 790. At least 1, because X rejects a zero size.
    const long w = std::max(1L, std::lround(size.width * scale_ - e.left - e.right));
    const long h = std::max(1L, std::lround(size.height * scale_ - e.top - e.bottom));
    if (supports(atoms_.moveresize)) {
      // Bits 10 and 11 mark width and height as given, so the position stays as it is.
      moveresize(id, (1L << 10) | (1L << 11), 0, 0, w, h);
    } else {
      XResizeWindow(display_, id, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
    return finish(id);
  }

 private:
  Status connect() {
    // If opening failed, display_ is still null and the next call tries again.
    if (display_) return {};
    display_ = x11::open_private_display();
    if (!display_) return make_error("cannot open the X display");
    root_ = DefaultRootWindow(display_);
    atoms_ = intern_atoms(display_);
    return {};
  }

  // Values of a 32-bit property (Xlib hands them over as longs); empty when absent.
  std::vector<long> cardinals(Window w, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    // The length is in 32-bit units, so at most 4096 values are read. A property of another type
    // returns no items and therefore also ends as an empty result.
    if (XGetWindowProperty(display_, w, property, 0, 4096, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
  }

  bool has(const std::vector<long>& values, Atom atom) {
    return std::find(values.begin(), values.end(), static_cast<long>(atom)) != values.end();
  }

  bool supports(Atom atom) { return has(cardinals(root_, atoms_.supported, XA_ATOM), atom); }

  FrameExtents extents(Window w) {
    FrameExtents e;
    auto v = cardinals(w, atoms_.frame_extents, XA_CARDINAL);
    if (v.size() >= 4) e = {double(v[0]), double(v[1]), double(v[2]), double(v[3])};
    return e;
  }

  std::optional<ForeignWindow> describe(Window id) {
    XWindowAttributes attr;
    // A window can vanish between the listing and this query; it is then left out of the list
    // rather than failing the whole call.
    if (!XGetWindowAttributes(display_, id, &attr)) return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    // The attributes give x and y relative to the parent, often the window manager's frame, so the
    // client's origin is translated to root coordinates.
    if (!XTranslateCoordinates(display_, id, root_, 0, 0, &x, &y, &child)) return std::nullopt;

    ForeignWindow w;
    w.id = static_cast<std::uint32_t>(id);
    const FrameExtents e = extents(id);
    // Widens the client area by its borders, then scales: a client at x 110 with a left border of
    // 10 is at (110 - 10) / 2 = 50 at scale 2.
    w.frame =
        Rect{(x - e.left) / scale_, (y - e.top) / scale_, (attr.width + e.left + e.right) / scale_,
             (attr.height + e.top + e.bottom) / scale_};
    w.extents = {e.left / scale_, e.right / scale_, e.top / scale_, e.bottom / scale_};

    if (auto d = cardinals(id, atoms_.wm_desktop, XA_CARDINAL); !d.empty()) {
      // Xlib may sign-extend the 32-bit value, turning "all desktops" into -1 where long has 64
      // bits; the mask makes both forms compare equal.
      const long desktop = d[0] & 0xFFFFFFFFL;
      if (desktop != kAllDesktops) w.desktop = static_cast<int>(desktop);
    }
    const auto state = cardinals(id, atoms_.wm_state, XA_ATOM);
    // The ICCCM property WM_STATE has itself as its type, hence the same atom twice.
    const auto icccm = cardinals(id, atoms_.icccm_state, atoms_.icccm_state);
    w.minimized = has(state, atoms_.state_hidden) || (!icccm.empty() && icccm[0] == IconicState);
    // One maximized axis is enough, the same rule maximized() applies before a change.
    w.maximized = has(state, atoms_.state_max_vert) || has(state, atoms_.state_max_horz);
    w.fullscreen = has(state, atoms_.state_fullscreen);

    const auto types = cardinals(id, atoms_.window_type, XA_ATOM);
    if (types.empty()) {
      // Untyped windows are normal unless transient for another (dialogs).
      Window owner = None;
      w.standard = !XGetTransientForHint(display_, id, &owner);
    } else {
      // EWMH lists types in order of preference, so the first one decides.
      w.standard = static_cast<Atom>(types[0]) == atoms_.type_normal;
    }
    // Without this property the defaults of ForeignWindow stand, rather than the window counting
    // as fixed.
    if (const auto actions = cardinals(id, atoms_.allowed_actions, XA_ATOM); !actions.empty()) {
      w.movable = has(actions, atoms_.action_move);
      w.resizable = has(actions, atoms_.action_resize);
    }
    if (auto pid = cardinals(id, atoms_.wm_pid, XA_CARDINAL); !pid.empty())
      w.pid = static_cast<int>(pid[0]);

    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(display_, id, &hint)) {
      if (hint.res_class) w.app = hint.res_class;
      // Xlib allocates both strings separately and leaves freeing them to the caller.
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }

    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display_, id, &hints, &supplied)) {
      // Windows such as terminals grow in steps, for example a character cell. Zero or negative
      // steps are ignored, as they cannot be used to round a size.
      if ((hints.flags & PResizeInc) && hints.width_inc > 0 && hints.height_inc > 0)
        w.size_increment = {hints.width_inc / scale_, hints.height_inc / scale_};
      // ICCCM lets the minimum size stand in when no base size is given.
      if (hints.flags & PBaseSize)
        w.base_size = {hints.base_width / scale_, hints.base_height / scale_};
      else if (hints.flags & PMinSize)
        w.base_size = {hints.min_width / scale_, hints.min_height / scale_};
    }
    return w;
  }

  // The window must exist; a maximized one gives that state up first, or the
  // window manager keeps it where it is.
  Status prepare(std::uint32_t id) {
    // The sync that follows clears errors left by earlier requests, so that finish() reports only
    // those of this change.
    if (Status ok = connect(); !ok) return ok;
    (void)x11::sync_and_take_error(display_);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(display_, id, &attr)) {
      (void)x11::sync_and_take_error(display_);
      return make_error("window " + std::to_string(id) + " is gone");
    }
    if (maximized(id)) unmaximize(id);
    return {};
  }

  bool maximized(Window id) {
    const auto state = cardinals(id, atoms_.wm_state, XA_ATOM);
    return has(state, atoms_.state_max_vert) || has(state, atoms_.state_max_horz);
  }

  // Asks the window manager to restore the window and waits a little for it,
  // so the decorations read next are those of the restored frame (window
  // managers may publish them a moment after the state).
  void unmaximize(Window id) {
    using Clock = std::chrono::steady_clock;
    const FrameExtents before = extents(id);
    // Selected before the request goes out, so the property change that answers it cannot be
    // missed.
    XSelectInput(display_, id, PropertyChangeMask);
    send_to_root(id, atoms_.wm_state,
                 {kStateRemove, static_cast<long>(atoms_.state_max_vert),
                  static_cast<long>(atoms_.state_max_horz), kSourcePager, 0});
    XFlush(display_);
    auto deadline = Clock::now() + kRestoreWait;
    bool restored = false;
    for (;;) {
      if (!restored && !maximized(id)) {
        restored = true;
        // From here only the decorations are awaited. Restored after 120 ms, the wait ends by 220
        // ms; restored after 450 ms, it still ends at 500 ms.
        deadline = std::min(deadline, Clock::now() + kExtentsWait);
      }
      // Borders that do not change cannot be told from late ones, so such a window uses up the
      // rest of the wait.
      if (restored && !(extents(id) == before)) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // Running out of time is not an error: the move or resize is still attempted.
      if (left.count() <= 0) break;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      // Events already in Xlib's queue would not make the socket readable, so poll() is used only
      // when the queue is empty. Whatever ends the poll, the loop reads the properties again.
      if (XPending(display_) == 0) ::poll(&fd, 1, static_cast<int>(left.count()));
      discard_events();
    }
    // Stops further events for this window, then drops those still queued.
    XSelectInput(display_, id, NoEventMask);
    discard_events();
  }

  void discard_events() {
    // XNextEvent blocks on an empty queue, hence the check before each read.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

  Status finish(std::uint32_t id) {
    // X reports errors asynchronously, so the sync is needed to collect them here. Success means
    // that X raised no error, not that the window manager obeyed.
    if (auto error = x11::sync_and_take_error(display_))
      return make_error("window " + std::to_string(id) + " refused the change (X error " +
                        std::to_string(error->code) + ")");
    return {};
  }

  void moveresize(Window id, long flags, long x, long y, long w, long h) {
    // Packs gravity in the low byte, the field bits above it and the source from bit 12: a move
    // sends 1 + 256 + 512 + 8192 = 8961. North-west gravity makes x and y refer to the frame's
    // outer corner.
    send_to_root(id, atoms_.moveresize,
                 {NorthWestGravity | flags | (kSourcePager << 12), x, y, w, h});
  }

  void send_to_root(Window id, Atom type, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    int i = 0;
    // The message holds five longs, so data must not be longer; missing ones stay zero.
    for (long v : data) event.xclient.data.l[i++] = v;
    // EWMH prescribes this mask pair: the window manager listens on the root with it, so the
    // message reaches it and not the window's own program.
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }

  std::mutex mutex_;
  const double scale_;
  Display* display_ = nullptr;
  Window root_ = None;
  Atoms atoms_{};
};

}  // namespace

std::unique_ptr<AccessibilityWindows> make_accessibility() {
  // No connection is made yet, so a missing X server shows up as an error of the first call that
  // needs it.
  return std::make_unique<X11AccessibilityWindows>();
}

}  // namespace nolu::platform
