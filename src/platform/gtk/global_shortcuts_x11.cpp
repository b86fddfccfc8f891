/*
 * Turns accelerator strings into X key grabs and calls a handler when a chord goes down and when
 * it comes up. The first registration connects; each one resolves its string to a key code and
 * modifier mask, grabs that chord for every lock-key state and stores the handler under it. A GLib
 * source watches the connection and has drain pass key events to on_press and on_release. The
 * chord map has no lock, so registration and event delivery must stay on the main loop's thread.
 */
#include "platform/gtk/global_shortcuts_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib.h>

#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "common/panic.h"
#include "platform/accelerator.h"
#include "platform/gtk/x11_errors.h"

// Xlib's Status macro would shadow ours.
#undef Status

namespace nolu::platform {
namespace {

// X keysym name of a canonical key name.
std::string keysym_name(const std::string& key) {
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
    return std::string(1, static_cast<char>(key[0] - 'A' + 'a'));
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return key;
  if (key[0] == 'F' && key.size() > 1 && key[1] >= '0' && key[1] <= '9') return key;
  // Takes the one-character suffixes only: "Numpad7" has 7 characters and gives "KP_7", while
  // longer names such as "NumpadAdd" go on to the table.
  if (key.rfind("Numpad", 0) == 0 && key.size() == 7) return "KP_" + key.substr(6);
  static const std::map<std::string, std::string> kNames = {
      {"Space", "space"},
      {"Escape", "Escape"},
      {"Enter", "Return"},
      {"Tab", "Tab"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"Up", "Up"},
      {"Down", "Down"},
      {"Left", "Left"},
      {"Right", "Right"},
      {"Comma", "comma"},
      {"Period", "period"},
      {"Slash", "slash"},
      {"Backslash", "backslash"},
      {"Semicolon", "semicolon"},
      {"Quote", "apostrophe"},
      {"Backquote", "grave"},
      {"BracketLeft", "bracketleft"},
      {"BracketRight", "bracketright"},
      {"Minus", "minus"},
      {"Equal", "equal"},
      {"Plus", "plus"},
      {"NumpadAdd", "KP_Add"},
      {"NumpadSubtract", "KP_Subtract"},
      {"NumpadMultiply", "KP_Multiply"},
      {"NumpadDivide", "KP_Divide"},
      {"NumpadDecimal", "KP_Decimal"},
      {"NumpadEnter", "KP_Enter"},
      {"PrintScreen", "Print"},
      {"MediaPlayPause", "XF86AudioPlay"},
      {"MediaStop", "XF86AudioStop"},
      {"MediaTrackNext", "XF86AudioNext"},
      {"MediaTrackPrevious", "XF86AudioPrev"},
      {"AudioVolumeUp", "XF86AudioRaiseVolume"},
      {"AudioVolumeDown", "XF86AudioLowerVolume"},
      {"AudioVolumeMute", "XF86AudioMute"},
  };
  auto it = kNames.find(key);
  // An empty result means no known keysym; chord_of reports it as an error.
  return it == kNames.end() ? "" : it->second;
}

class X11GlobalShortcuts;

// GLib allocates this block and hands it back as a GSource*, so base must stay the first member
// for the casts to hold.
struct EventSource {
  GSource base;
  X11GlobalShortcuts* owner;
  GPollFD poll;
};

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  ~X11GlobalShortcuts() override {
    if (source_) {
      // The source goes before the display, since its callbacks call XPending on that connection.
      // Destroying detaches it from the context; the unref gives back the reference from
      // g_source_new.
      g_source_destroy(&source_->base);
      g_source_unref(&source_->base);
    }
    x11::close_private_display(display_);
  }

  Status register_shortcut(const std::string& accelerator, Handler handler) override {
    auto chord = chord_of(accelerator, true);
    if (!chord) return Error{chord.error()};
    // Keyed by the resolved chord, not the text, so two spellings of one chord share an entry. The
    // grabs are already held; only the handler changes.
    if (auto it = chords_.find(*chord); it != chords_.end()) {
      it->second.handler = std::move(handler);
      return {};
    }
    (void)x11::sync_and_take_error(display_);
    for (unsigned locks : lock_variants()) grab(*chord, locks);
    // Xlib only queues the grabs, and a refusal comes back later as an X error, so the result is
    // known only after a sync.
    if (auto error = x11::sync_and_take_error(display_)) {
      // One refused variant fails the whole chord. Ungrabbing all four is fine even where the grab
      // failed, as X ignores an ungrab of a key not grabbed.
      for (unsigned locks : lock_variants()) ungrab(*chord, locks);
      (void)x11::sync_and_take_error(display_);
      if (error->code == BadAccess)
        return make_error("the shortcut " + accelerator + " is already taken by another program");
      return make_error("cannot register the shortcut " + accelerator + " (X error " +
                        std::to_string(error->code) + ")");
    }
    chords_[*chord] = Entry{std::move(handler), false};
    return {};
  }

  Status unregister(const std::string& accelerator) override {
    if (auto parsed = parse_accelerator(accelerator); !parsed) return Error{parsed.error()};
    // Not connected, or no key gives it: it was never registered.
    auto chord = chord_of(accelerator, false);
    if (!chord) return {};
    auto it = chords_.find(*chord);
    if (it == chords_.end()) return {};
    // Before the erase, because the chord is passed by reference to the map's own key.
    release(it->first);
    chords_.erase(it);
    (void)x11::sync_and_take_error(display_);
    return {};
  }

  Status unregister_all() override {
    // Entries exist only after a successful connect, so without a display this loop has nothing to
    // release.
    for (const auto& [chord, entry] : chords_) release(chord);
    chords_.clear();
    if (display_) (void)x11::sync_and_take_error(display_);
    return {};
  }

  bool is_registered(const std::string& accelerator) const override {
    // The cast is sound because passing false keeps chord_of from connecting, the only way it
    // changes the object.
    auto chord = const_cast<X11GlobalShortcuts*>(this)->chord_of(accelerator, false);
    return chord && chords_.count(*chord) > 0;
  }

  // Reads every event that has arrived; called by the main loop.
  void drain() {
    while (display_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == KeyPress) on_press(event.xkey);
      if (event.type == KeyRelease) on_release(event.xkey);
    }
  }

  Display* display() const { return display_; }

 private:
  using Chord = std::pair<unsigned, unsigned>;  // key code, modifier mask
  struct Entry {
    Handler handler;
    bool down;
  };

  Status connect() {
    if (display_) return {};
    display_ = x11::open_private_display();
    if (!display_) return make_error("cannot open the X display");
    root_ = DefaultRootWindow(display_);
    read_modifier_masks();
    // Held keys then repeat as presses alone, without releases in between.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    watch();
    return {};
  }

  // Finds which modifier bits Num Lock, Alt and Super sit on in this keyboard's mapping. The map
  // has eight rows of max_keypermod key codes, and the row number is the bit: a code found in row
  // 4 gives 1 << 4 = 16, which is Mod2Mask. A key that is missing or bound to no modifier gives 0
  // and leaves the default mask in place.
  void read_modifier_masks() {
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map) return;
    auto mask_of = [&](KeySym sym) -> unsigned {
      const KeyCode code = XKeysymToKeycode(display_, sym);
      if (code == 0) return 0;
      for (int mod = 0; mod < 8; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
          if (map->modifiermap[mod * map->max_keypermod + k] == code) return 1u << mod;
      return 0;
    };
    if (unsigned m = mask_of(XK_Num_Lock)) num_lock_ = m;
    if (unsigned m = mask_of(XK_Alt_L)) alt_ = m;
    if (unsigned m = mask_of(XK_Super_L)) super_ = m;
    XFreeModifiermap(map);
  }

  // X matches a grab on the exact modifier state, so a chord grabbed without the lock bits would
  // go dead while Caps Lock or Num Lock is on. With Num Lock on Mod2 the extra masks are 0, 2, 16
  // and 18.
  std::array<unsigned, 4> lock_variants() const {
    return {0u, LockMask, num_lock_, LockMask | num_lock_};
  }

  // The key code and modifier mask of accelerator; connects when asked to.
  Result<Chord> chord_of(const std::string& accelerator, bool connect_now) {
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return Error{parsed.error()};
    if (!display_) {
      if (!connect_now) return make_error("not connected");
      // Must come before the masks are used below: connecting is what reads alt_ and super_ from
      // the keyboard.
      if (Status ok = connect(); !ok) return Error{ok.error()};
    }
    const std::string name = keysym_name(parsed->key);
    const KeySym sym = name.empty() ? NoSymbol : XStringToKeysym(name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0) return make_error("no key of this keyboard gives " + parsed->key);
    unsigned mods = 0;
    if (parsed->modifiers & Accelerator::Shift) mods |= ShiftMask;
    if (parsed->modifiers & Accelerator::Control) mods |= ControlMask;
    if (parsed->modifiers & Accelerator::Alt) mods |= alt_;
    if (parsed->modifiers & Accelerator::Super) mods |= super_;
    return Chord{code, mods};
  }

  void grab(const Chord& chord, unsigned locks) {
    // The asynchronous modes keep keyboard and pointer events flowing while the grab is active; a
    // synchronous one would freeze them until released by XAllowEvents.
    XGrabKey(display_, static_cast<int>(chord.first), chord.second | locks, root_, False,
             GrabModeAsync, GrabModeAsync);
  }

  void ungrab(const Chord& chord, unsigned locks) {
    XUngrabKey(display_, static_cast<int>(chord.first), chord.second | locks, root_);
  }

  void release(const Chord& chord) {
    for (unsigned locks : lock_variants()) ungrab(chord, locks);
  }

  // Drops lock and pointer button bits so that the state matches the stored mask: Ctrl+Shift with
  // Num Lock on Mod2 arrives as 4 + 1 + 16 = 21 and becomes 5.
  unsigned relevant(unsigned state) const {
    return state & (ShiftMask | ControlMask | alt_ | super_);
  }

  void on_press(const XKeyEvent& key) {
    auto it = chords_.find({key.keycode, relevant(key.state)});
    if (it == chords_.end() || it->second.down) return;  // a held key repeating
    it->second.down = true;
    Handler handler = it->second.handler;  // it may unregister itself
    if (handler) handler(ShortcutState::Pressed);
  }

  void on_release(const XKeyEvent& key) {
    // Without detectable repeats a held key sends release + press with one
    // time stamp: neither is real.
    if (XEventsQueued(display_, QueuedAfterReading) > 0) {
      XEvent next;
      XPeekEvent(display_, &next);
      if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time) {
        // Takes the paired press off the queue too, so drain never sees it and the entry stays
        // down without a call to the handler.
        XNextEvent(display_, &next);
        return;
      }
    }
    // The modifiers may have been let go first: match on the key alone.
    for (auto& [chord, entry] : chords_) {
      if (chord.first != key.keycode || !entry.down) continue;
      entry.down = false;
      Handler handler = entry.handler;
      if (handler) handler(ShortcutState::Released);
      // Leaves at once, as the handler may have changed chords_ and made the loop's iterator
      // invalid.
      return;
    }
  }

  void watch() {
    static GSourceFuncs funcs = {[](GSource* s, gint* timeout) -> gboolean {
                                   *timeout = -1;
                                   auto* src = reinterpret_cast<EventSource*>(s);
                                   // Xlib may already have read events into its own queue, during
                                   // a sync for example. The socket then shows nothing to poll, so
                                   // the queue must be asked before sleeping without a time limit.
                                   return XPending(src->owner->display()) > 0;
                                 },
                                 [](GSource* s) -> gboolean {
                                   auto* src = reinterpret_cast<EventSource*>(s);
                                   return (src->poll.revents & G_IO_IN) ||
                                          XPending(src->owner->display()) > 0;
                                 },
                                 [](GSource* s, GSourceFunc, gpointer) -> gboolean {
                                   auto* src = reinterpret_cast<EventSource*>(s);
                                   return guard_callback([src]() -> gboolean {
                                     src->owner->drain();
                                     return G_SOURCE_CONTINUE;
                                   });
                                 },
                                 nullptr,
                                 nullptr,
                                 nullptr};
    source_ = reinterpret_cast<EventSource*>(g_source_new(&funcs, sizeof(EventSource)));
    source_->owner = this;
    source_->poll.fd = ConnectionNumber(display_);
    source_->poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
    // GLib keeps this pointer and writes revents through it, so the GPollFD lives inside the
    // source itself.
    g_source_add_poll(&source_->base, &source_->poll);
    g_source_attach(&source_->base, nullptr);
  }

  Display* display_ = nullptr;
  Window root_ = None;
  // These three are the usual assignments, used unless read_modifier_masks finds others.
  unsigned num_lock_ = Mod2Mask;
  unsigned alt_ = Mod1Mask;
  unsigned super_ = Mod4Mask;
  EventSource* source_ = nullptr;
  std::map<Chord, Entry> chords_;
};

}  // namespace

std::unique_ptr<GlobalShortcuts> make_global_shortcuts() {
  return std::make_unique<X11GlobalShortcuts>();
}

}  // namespace nolu::platform
