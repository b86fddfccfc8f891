#include "platform/gtk/desktop_placement_gtk.h"

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "platform/gtk/web_window.h"
#include "platform/window.h"

namespace nolu::platform {
namespace gtk {
namespace {

class GtkDesktopPlacement final : public DesktopPlacement {
 public:
  Status set_desktop_level(Window& window, bool on) override {
    auto* web = dynamic_cast<WebWindow*>(&window);
    if (!web) return make_error("window '" + window.label() + "' cannot be placed at desktop level");
    GtkWindow* gtk = web->gtk_window();
    auto it = placed_.find(window.label());
    if (on) {
      if (it != placed_.end()) return {};
      // What the window had before, so switching off gives it back.
      placed_[window.label()] = Saved{window.level(), window.collection_behavior(),
                                      gtk_window_get_skip_taskbar_hint(gtk) != FALSE,
                                      gtk_window_get_skip_pager_hint(gtk) != FALSE};
      set_type_hint(gtk, GDK_WINDOW_TYPE_HINT_DESKTOP);
      window.set_level(kNormalWindowLevel - 1);
      window.set_collection_behavior(window.collection_behavior() | kJoinAllWorkspaces);
      gtk_window_set_skip_taskbar_hint(gtk, TRUE);
      gtk_window_set_skip_pager_hint(gtk, TRUE);
      return {};
    }
    if (it == placed_.end()) return {};
    Saved saved = it->second;
    placed_.erase(it);
    set_type_hint(gtk, GDK_WINDOW_TYPE_HINT_NORMAL);
    window.set_level(saved.level);
    window.set_collection_behavior(saved.behavior);
    gtk_window_set_skip_taskbar_hint(gtk, saved.skip_taskbar);
    gtk_window_set_skip_pager_hint(gtk, saved.skip_pager);
    return {};
  }

  bool is_desktop_level(const Window& window) const override {
    return placed_.count(window.label()) != 0;
  }

 private:
  struct Saved {
    std::int64_t level;
    std::uint64_t behavior;
    bool skip_taskbar;
    bool skip_pager;
  };

  // Changing the type of a mapped window is ignored or misread by window
  // managers; the other hints give the same stacking meanwhile.
  static void set_type_hint(GtkWindow* window, GdkWindowTypeHint hint) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(window))) gtk_window_set_type_hint(window, hint);
  }

  std::map<std::string, Saved> placed_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<DesktopPlacement> make_desktop_placement() {
  return std::make_unique<gtk::GtkDesktopPlacement>();
}

}  // namespace nolu::platform
