/*
 * Starts GStreamer and hands the rest of the program a backend that makes video players and fits
 * them to a window. make_media must succeed first, since it initialises GStreamer and the other
 * calls rely on that. Each player is built from two pieces of shared state: the audio sink name,
 * chosen once, and the certificate store, which trust_extra_ca may replace at any time. A change
 * of store reaches only players created afterwards.
 */
#include "platform/gtk/media_gst.h"

#include <gst/gst.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/gtk/media_content.h"
#include "platform/gtk/media_gst_player.h"
#include "platform/gtk/tls_trust.h"
#include "platform/gtk/web_window.h"

namespace nolu::platform {
namespace {

class SystemClock final : public MediaClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

// A sound server or a sound card is there to be tried (trying where there
// is none fills standard error with the sound libraries' complaints).
bool sound_possible() {
  if (std::getenv("PULSE_SERVER")) return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    std::error_code ec;
    // The error_code overload keeps an unreadable directory from throwing; it simply counts as no
    // socket.
    for (const char* socket : {"pulse/native", "pipewire-0"})
      if (std::filesystem::exists(std::filesystem::path(runtime) / socket, ec)) return true;
  }
  std::ifstream cards("/proc/asound/cards");
  std::string first;
  return std::getline(cards, first) && !first.empty() &&
         first.find("no soundcards") == std::string::npos;
}

// The sound goes to the system's sink, or nowhere (keeping time) when no
// sound device can be opened.
std::string pick_audio_sink() {
  if (!sound_possible()) return "fakesink";
  GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr);
  if (!probe) return "fakesink";
  // A new element has a floating reference; sinking it makes it ours, so the unref below frees it.
  gst_object_ref_sink(probe);
  // Going to READY makes the sink open its device without playing anything. It must be back in
  // NULL before the last reference goes.
  const bool works = gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
  gst_element_set_state(probe, GST_STATE_NULL);
  gst_object_unref(probe);
  return works ? "autoaudiosink" : "fakesink";
}

class GstMediaBackend final : public MediaBackend {
 public:
  // Never destroyed: a player's watchdog may still sleep on it at exit.
  MediaClock& clock() override {
    static SystemClock* const clock = new SystemClock;
    return *clock;
  }

  Result<VideoContent*> content(Window& window) override {
    auto* web = dynamic_cast<gtk::WebWindow*>(&window);
    if (!web || !web->video_layer()) return make_error("contentView is null");
    return static_cast<VideoContent*>(gtk::GtkVideoContent::of(web->video_layer()));
  }

  Status make_page_transparent(Window& window) override {
    auto* web = dynamic_cast<gtk::WebWindow*>(&window);
    if (!web) return make_error("contentView is null");
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web->web_view(), &clear);
    gtk_widget_set_app_paintable(GTK_WIDGET(web->gtk_window()), TRUE);
    if (GtkWidget* backing = web->backing()) gtk_widget_show(backing);  // black behind the video
    return {};
  }

  Status set_page_blank(Window& window, bool blank) override {
    auto* web = dynamic_cast<gtk::WebWindow*>(&window);
    if (!web) return make_error("contentView is null");
    web->set_page_blank(blank);
    return {};
  }

  std::unique_ptr<VideoPlayer> create_player() override {
    // The probe runs with the first player only, and outside tls_mutex_, so a slow sound device
    // does not hold up trust_extra_ca.
    std::call_once(audio_once_, [this] { audio_sink_ = pick_audio_sink(); });
    // Held until the player's constructor has taken its own reference to tls_; otherwise
    // trust_extra_ca could free the store in between.
    std::lock_guard lock(tls_mutex_);
    return std::make_unique<gtk::GstVideoPlayer>(audio_sink_, tls_);
  }

  Status trust_extra_ca(const std::string& pem_file) override {
    // Built before locking, so a bad file leaves the current store in place.
    Result<GTlsDatabase*> made = gtk::tls_database_with_extra_ca(pem_file);
    if (!made) return make_error(made.error());
    std::lock_guard lock(tls_mutex_);
    if (tls_) g_object_unref(tls_);
    tls_ = made.value();
    return {};
  }

  std::optional<std::string> location(const std::string& text, bool is_url) const override {
    // An embedded null would cut the text short at c_str(), naming something other than what was
    // passed.
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    if (is_url) {
      if (!gst_uri_is_valid(text.c_str())) return std::nullopt;
      return text;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(text, ec);
    if (ec) return std::nullopt;
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    if (!uri) return std::nullopt;
    std::string out = uri;
    g_free(uri);
    return out;
  }

 private:
  std::once_flag audio_once_;
  std::string audio_sink_;
  std::mutex tls_mutex_;
  GTlsDatabase* tls_ = nullptr;  // null: the system's store
};

}  // namespace

std::unique_ptr<MediaBackend> make_media() {
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    if (error) g_error_free(error);
    return nullptr;
  }
  // Items cannot be made without these two, so their absence is reported here rather than at the
  // first video.
  for (const char* needed : {"playbin", "appsink"}) {
    GstElementFactory* factory = gst_element_factory_find(needed);
    if (!factory) return nullptr;
    gst_object_unref(factory);
  }
  return std::make_unique<GstMediaBackend>();
}

}  // namespace nolu::platform
