/*
 * Shows a tray icon with a menu and turns GTK's signals into calls of two handlers. build() makes
 * the menu, decodes the PNG, tints it if it is a template, then creates the icon and connects its
 * signals. Button events go through report() to the icon handler, while the popup and activate
 * signals open the menu, whose items pass their ids to the menu handler. Callbacks get the tray as
 * a bare pointer, so the destructor disconnects the screen and the icon before the object goes.
 */
#include "platform/gtk/tray_status_icon.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib's Status macro would shadow ours.
#undef Status

#include <algorithm>
#include <string>
#include <vector>

#include "common/panic.h"
#include "platform/tray_icon_tint.h"

// GtkStatusIcon is the one GTK 3 way to a tray icon whose position is known.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace nolu::platform {
namespace gtk {
namespace {

constexpr const char* kItemId = "nolu-tray-item-id";

// Frees the error and nulls the caller's pointer; the fallback serves when GLib set no error.
std::string take_message(GError*& error, const char* fallback) {
  std::string message = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return message;
}

class StatusIconTray final : public Tray {
 public:
  ~StatusIconTray() override {
    // The screen belongs to GDK and can outlive the tray; still connected, it would call a deleted
    // object.
    if (screen_) g_signal_handlers_disconnect_by_data(screen_, this);
    if (template_) g_object_unref(template_);
    if (icon_) {
      g_signal_handlers_disconnect_by_data(icon_, this);
      gtk_status_icon_set_visible(icon_, FALSE);
      g_object_unref(icon_);
    }
    if (menu_) {
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
    }
  }

  Status build(const TrayIconSpec& spec, MenuHandler on_menu, IconHandler on_icon) override {
    if (icon_) return make_error("tray icon: built already");
    on_menu_ = std::move(on_menu);
    on_icon_ = std::move(on_icon);
    menu_on_left_click_ = spec.menu_on_left_click;

    Status menu = build_menu(spec);
    if (!menu) return menu;

    GdkPixbuf* pixbuf = nullptr;
    if (Status image = load_image(spec, &pixbuf); !image) return image;
    if (spec.template_image) {
      // No tray here tints for us; and the screen can gain or lose its compositor.
      template_ = pixbuf;
      // Set before legible(), which reads it to choose between blended and opaque.
      screen_ = gdk_screen_get_default();
      pixbuf = legible(template_);
      if (screen_)
        g_signal_connect(screen_, "composited-changed", G_CALLBACK(&StatusIconTray::on_composited),
                         this);
    }
    icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    if (!icon_) return make_error("tray icon: the status icon could not be created");
    gtk_status_icon_set_name(icon_, ("nolu-" + spec.id).c_str());
    gtk_status_icon_set_title(icon_, spec.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon_, spec.tooltip.c_str());
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&StatusIconTray::on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&StatusIconTray::on_button), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(&StatusIconTray::on_popup_menu), this);
    g_signal_connect(icon_, "activate", G_CALLBACK(&StatusIconTray::on_activate), this);
    gtk_status_icon_set_visible(icon_, TRUE);
    return {};
  }

  // A system tray owns the screen's tray selection (the status icon would
  // embed itself as soon as one does).
  bool has_host() const override {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_SCREEN(screen)) return false;
    Display* x = GDK_SCREEN_XDISPLAY(screen);
    // Screen 0 gives "_NET_SYSTEM_TRAY_S0". Passing False creates the atom if it is missing, and a
    // selection nobody owns yields None, so without a tray the answer is false.
    const std::string name =
        "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
    return XGetSelectionOwner(x, XInternAtom(x, name.c_str(), False)) != None;
  }

 private:
  Status build_menu(const TrayIconSpec& spec) {
    GtkWidget* menu = gtk_menu_new();
    if (!menu) return make_error("tray menu: could not be created");
    menu_ = GTK_WIDGET(g_object_ref_sink(menu));
    for (const TrayMenuItem& item : spec.menu) {
      GtkWidget* widget = item.separator ? gtk_separator_menu_item_new()
                                         : gtk_menu_item_new_with_label(item.text.c_str());
      if (!widget) return make_error("tray menu item '" + item.id + "': could not be created");
      if (!item.separator) {
        // Copied, so the item does not depend on the spec after build(); g_free runs when the item
        // lets go of its data.
        g_object_set_data_full(G_OBJECT(widget), kItemId, g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(&StatusIconTray::on_item), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    }
    gtk_widget_show_all(menu_);
    return {};
  }

  static Status load_image(const TrayIconSpec& spec, GdkPixbuf** out) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
    if (!loader) return make_error("tray icon image: " + take_message(error, "no PNG loader"));
    const bool written = gdk_pixbuf_loader_write(loader, spec.png.data(), spec.png.size(), &error);
    // The loader has to be closed even after a failed write. It gets error only if the write
    // succeeded, because one GError must not be set over another. A cut-off file can pass the
    // write and fail here.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    if (!written || !closed) {
      g_object_unref(loader);
      return make_error("tray icon image: " + take_message(error, "not a PNG picture"));
    }
    // Borrowed from the loader, hence the extra reference taken before the loader goes.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!pixbuf) {
      g_object_unref(loader);
      return make_error("tray icon image: empty picture");
    }
    *out = GDK_PIXBUF(g_object_ref(pixbuf));
    g_object_unref(loader);
    return {};
  }

  // A new picture from the template, opaque unless a compositor can blend it.
  GdkPixbuf* legible(GdkPixbuf* source) const {
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(source)
                          ? GDK_PIXBUF(g_object_ref(source))
                          : gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
    const int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    // Packs the rows without padding, as legible_template_icon() is given no stride. At 22 x 22 a
    // row is 88 bytes, row 3 starts at 264 and the whole takes 1936.
    std::vector<std::uint8_t> flat(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      std::copy_n(pixels + static_cast<std::size_t>(y) * stride, w * 4,
                  &flat[static_cast<std::size_t>(y) * w * 4]);
    g_object_unref(rgba);
    const bool opaque = !screen_ || !gdk_screen_is_composited(screen_);
    // The pixbuf uses these bytes in place, so the vector lives on the heap until the pixbuf is
    // finalized and the lambda deletes it. It must hold h rows of w * 4 bytes.
    auto* out = new std::vector<std::uint8_t>(legible_template_icon(flat, w, h, opaque));
    return gdk_pixbuf_new_from_data(
        out->data(), GDK_COLORSPACE_RGB, TRUE, 8, w, h, w * 4,
        [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, out);
  }

  static void on_composited(GdkScreen*, gpointer self) {
    guard_callback([&] {
      auto* tray = static_cast<StatusIconTray*>(self);
      // The signal is connected before the icon exists, so a change may find nothing to update.
      if (!tray->icon_ || !tray->template_) return;
      // Starts from the untouched template, so repeated changes do not pile one tint on another.
      GdkPixbuf* pixbuf = tray->legible(tray->template_);
      gtk_status_icon_set_from_pixbuf(tray->icon_, pixbuf);
      g_object_unref(pixbuf);
    });
  }

  void popup_menu(guint button, guint32 time) {
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon_, button,
                   time);
  }

  void report(const GdkEventButton* event) {
    TrayIconEvent out;
    // GDK sends a double click as press, release, press, double press, release, so the handler
    // sees Click down, up and down, then DoubleClick down and Click up. A triple press is dropped
    // here, as the plain press before it was already reported.
    switch (event->type) {
      case GDK_BUTTON_PRESS:
        out.kind = TrayEventKind::Click;
        out.state = ButtonState::Down;
        break;
      case GDK_2BUTTON_PRESS:
        out.kind = TrayEventKind::DoubleClick;
        out.state = ButtonState::Down;
        break;
      case GDK_BUTTON_RELEASE:
        out.kind = TrayEventKind::Click;
        out.state = ButtonState::Up;
        break;
      default: return;
    }
    switch (event->button) {
      case 1: out.button = MouseButton::Left; break;
      case 2: out.button = MouseButton::Middle; break;
      case 3: out.button = MouseButton::Right; break;
      default: return;
    }
    // The icon's rectangle when GTK knows it; otherwise the pointer's place on screen, with the
    // size left at its default.
    GdkRectangle area{};
    if (gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr)) {
      out.position = {static_cast<double>(area.x), static_cast<double>(area.y)};
      out.size = {static_cast<double>(area.width), static_cast<double>(area.height)};
    } else {
      out.position = {event->x_root, event->y_root};
    }
    if (on_icon_) on_icon_(out);
  }

  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    return guard_callback([&]() -> gboolean {
      static_cast<StatusIconTray*>(self)->report(event);
      return FALSE;  // the icon's own handling (the right-click menu) goes on
    });
  }

  static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self) {
    guard_callback([&] { static_cast<StatusIconTray*>(self)->popup_menu(button, time); });
  }

  static void on_activate(GtkStatusIcon*, gpointer self) {
    guard_callback([&] {
      auto* tray = static_cast<StatusIconTray*>(self);
      // GTK sends activate for a left press; with the flag off, that press reaches just the icon
      // handler.
      if (tray->menu_on_left_click_) tray->popup_menu(1, gtk_get_current_event_time());
    });
  }

  static void on_item(GtkMenuItem* item, gpointer self) {
    guard_callback([&] {
      const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
      auto* tray = static_cast<StatusIconTray*>(self);
      if (id && tray->on_menu_) tray->on_menu_(id);
    });
  }

  GtkStatusIcon* icon_ = nullptr;
  // Owned. The picture as decoded, kept for tinting again; null when the image is not a template.
  GdkPixbuf* template_ = nullptr;
  // Borrowed, and null when the image is not a template.
  GdkScreen* screen_ = nullptr;
  GtkWidget* menu_ = nullptr;
  bool menu_on_left_click_ = false;
  MenuHandler on_menu_;
  IconHandler on_icon_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Tray> make_tray() { return std::make_unique<gtk::StatusIconTray>(); }

}  // namespace nolu::platform

G_GNUC_END_IGNORE_DEPRECATIONS
