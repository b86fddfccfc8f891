// A small X client for the end-to-end tests: reads other windows the way a
// person sees them (the window manager's frame around each client), changes
// their state, and holds key grabs as "another program".
//
//   x11_probe windows                 JSON list of managed windows
//   x11_probe workarea                JSON {x, y, width, height} of desktop 0
//   x11_probe maximize <id>           asks the window manager to maximize
//   x11_probe grab <keysym> [mods]    grabs the chord on the root window,
//                                     prints "grabbed" (or "refused"), holds
//                                     it until stdin closes
//   x11_probe seethrough-desktop      a desktop program's window with alpha:
//                                     clear but for a white 64 x 64 "icon"
//                                     at 100,100; prints "mapped", stays
//                                     until stdin closes
//   x11_probe first-map <name>        waits for the first map of a window
//                                     named name; prints its window type
//                                     atoms as they were when it was mapped
// mods: any of ctrl, shift, alt, super joined by "+".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_last_error = 0;
int remember_error(Display*, XErrorEvent* e) {
  g_last_error = e->error_code;
  return 0;
}

std::vector<long> property(Display* d, Window w, const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format,
                         &n, &after, &data) == Success &&
      data && format == 32)
    out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
  if (data) XFree(data);
  return out;
}

bool has_atom(Display* d, const std::vector<long>& atoms, const char* name) {
  const long atom = static_cast<long>(XInternAtom(d, name, False));
  for (long a : atoms)
    if (a == atom) return true;
  return false;
}

std::string json_string(const char* s) {
  std::string out = "\"";
  for (; s && *s; ++s) {
    if (*s == '"' || *s == '\\') out += '\\';
    out += *s;
  }
  return out + "\"";
}

// The child of the root that holds w: the frame the window manager drew.
Window toplevel(Display* d, Window w) {
  for (;;) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root || parent == None) return w;
    w = parent;
  }
}

int list_windows(Display* d) {
  Window root = DefaultRootWindow(d);
  std::printf("[");
  bool first = true;
  for (long id : property(d, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    const Window w = static_cast<Window>(id);
    const Window frame = toplevel(d, w);
    XWindowAttributes attr;
    if (!XGetWindowAttributes(d, frame, &attr)) continue;
    XClassHint hint{nullptr, nullptr};
    XGetClassHint(d, w, &hint);
    const auto desktop = property(d, w, "_NET_WM_DESKTOP", XA_CARDINAL);
    const auto state = property(d, w, "_NET_WM_STATE", XA_ATOM);
    const auto pid = property(d, w, "_NET_WM_PID", XA_CARDINAL);
    std::printf(
        "%s{\"id\":%lu,\"name\":%s,\"class\":%s,\"pid\":%ld,\"x\":%d,\"y\":%d,\"width\":%d,"
        "\"height\":%d,\"desktop\":%ld,\"hidden\":%s,\"maximized\":%s}",
        first ? "" : ",", w, json_string(hint.res_name).c_str(),
        json_string(hint.res_class).c_str(), pid.empty() ? 0L : pid[0], attr.x, attr.y,
        attr.width + 2 * attr.border_width, attr.height + 2 * attr.border_width,
        desktop.empty() ? -1L : (desktop[0] & 0xFFFFFFFFL),
        has_atom(d, state, "_NET_WM_STATE_HIDDEN") ? "true" : "false",
        has_atom(d, state, "_NET_WM_STATE_MAXIMIZED_VERT") ? "true" : "false");
    first = false;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  std::printf("]\n");
  return 0;
}

int print_workarea(Display* d) {
  const auto area = property(d, DefaultRootWindow(d), "_NET_WORKAREA", XA_CARDINAL);
  if (area.size() < 4) return 1;
  std::printf("{\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld}\n", area[0], area[1], area[2],
              area[3]);
  return 0;
}

int maximize(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // add
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  e.xclient.data.l[2] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  e.xclient.data.l[3] = 2;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d, False);
  return 0;
}

int grab(Display* d, const char* keysym, const char* mods) {
  unsigned mask = 0;
  const std::string m = mods ? mods : "";
  if (m.find("ctrl") != std::string::npos) mask |= ControlMask;
  if (m.find("shift") != std::string::npos) mask |= ShiftMask;
  if (m.find("alt") != std::string::npos) mask |= Mod1Mask;
  if (m.find("super") != std::string::npos) mask |= Mod4Mask;
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
  XSetErrorHandler(remember_error);
  for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
    XGrabKey(d, code, mask | locks, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  std::printf("%s\n", g_last_error ? "refused" : "grabbed");
  std::fflush(stdout);
  char buf[64];
  while (read(0, buf, sizeof buf) > 0) {
  }
  return g_last_error ? 1 : 0;
}

std::string window_name(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

int first_map(Display* d, const char* wanted) {
  const Window root = DefaultRootWindow(d);
  XSetErrorHandler(remember_error);  // windows may go away meanwhile
  XSelectInput(d, root, SubstructureNotifyMask);
  // Windows made before the probe started: their own map events too.
  Window parent, unused, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, root, &unused, &parent, &children, &n))
    for (unsigned i = 0; i < n; ++i) XSelectInput(d, children[i], StructureNotifyMask);
  if (children) XFree(children);
  std::printf("watching\n");
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == CreateNotify) {
      // Its map is seen only if the selection reached the server first: say
      // so rather than wait for a map that already went by.
      const Window w = e.xcreatewindow.window;
      XSelectInput(d, w, StructureNotifyMask);
      XWindowAttributes attrs{};
      XEvent map;
      const bool mapped = XGetWindowAttributes(d, w, &attrs) && attrs.map_state != IsUnmapped;
      // Mapped after the selection: its event is queued already.
      if (mapped && XCheckTypedWindowEvent(d, w, MapNotify, &map)) {
        XPutBackEvent(d, &map);
      } else if (mapped && window_name(d, w) == wanted) {
        std::printf("\"mapped before the probe could watch it\"\n");
        return 1;
      }
    }
    if (e.type != MapNotify || window_name(d, e.xmap.window) != wanted) continue;
    std::printf("[");
    const auto types = property(d, e.xmap.window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    for (std::size_t i = 0; i < types.size(); ++i) {
      char* name = XGetAtomName(d, static_cast<Atom>(types[i]));
      std::printf("%s\"%s\"", i ? "," : "", name ? name : "");
      if (name) XFree(name);
    }
    std::printf("]\n");
    return 0;
  }
}

void paint_icon(Display* d, Window w, GC gc) {
  XSetForeground(d, gc, 0x00000000);  // clear: alpha 0
  XFillRectangle(d, w, gc, 0, 0, DisplayWidth(d, DefaultScreen(d)),
                 DisplayHeight(d, DefaultScreen(d)));
  XSetForeground(d, gc, 0xffffffff);  // opaque white
  XFillRectangle(d, w, gc, 100, 100, 64, 64);
  XFlush(d);
}

int seethrough_desktop(Display* d) {
  XVisualInfo info;
  if (!XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) return 1;
  const Window root = DefaultRootWindow(d);
  XSetWindowAttributes attrs{};
  attrs.colormap = XCreateColormap(d, root, info.visual, AllocNone);
  attrs.border_pixel = 0;
  attrs.background_pixel = 0;
  attrs.event_mask = ExposureMask | StructureNotifyMask;
  const Window w = XCreateWindow(
      d, root, 0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)), 0, 32,
      InputOutput, info.visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attrs);
  XStoreName(d, w, "seethrough-desktop");
  Atom desktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&desktop), 1);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XMapWindow(d, w);
  bool told = false;
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == Expose && e.xexpose.count == 0) paint_icon(d, w, gc);
      if (e.type == MapNotify && !told) {
        paint_icon(d, w, gc);
        std::printf("mapped\n");
        std::fflush(stdout);
        told = true;
      }
    }
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents) {
      char buf[64];
      if (read(0, buf, sizeof buf) <= 0) break;
    }
  }
  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  XSync(d, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: x11_probe windows | workarea | maximize <id> | grab <keysym> [mods]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_probe: cannot open the display\n");
    return 1;
  }
  const std::string cmd = argv[1];
  int status = 2;
  if (cmd == "windows") status = list_windows(d);
  if (cmd == "workarea") status = print_workarea(d);
  if (cmd == "maximize" && argc >= 3) status = maximize(d, std::stoul(argv[2], nullptr, 0));
  if (cmd == "grab" && argc >= 3) status = grab(d, argv[2], argc >= 4 ? argv[3] : nullptr);
  if (cmd == "seethrough-desktop") status = seethrough_desktop(d);
  if (cmd == "first-map" && argc >= 3) status = first_map(d, argv[2]);
  XCloseDisplay(d);
  return status;
}
