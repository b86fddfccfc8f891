#include "platform/gtk/gtk_platform.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib's Status macro would shadow ours.
#undef Status
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/panic.h"
#include "platform/gtk/asset_proxy.h"
#include "platform/gtk/glib_main_loop.h"
#include "platform/gtk/single_instance.h"
#include "platform/gtk/uri_scheme.h"
#include "platform/gtk/web_window.h"
#include "platform/window_labels.h"

namespace nolu::platform {
namespace gtk {
namespace {

constexpr char kIdentifier[] = "com.nolu.app";
constexpr char kProductName[] = "Nolu";
// Megabytes; the relief starts at a third of these, the strict one at half.
constexpr guint kWebProcessMemoryLimitMb = 384;
constexpr guint kNetworkProcessMemoryLimitMb = 128;

std::string single_instance_name(GdkDisplay* display) {
  std::string name = std::string(kIdentifier) + "." + std::to_string(getuid());
  // One instance per display: a launch on another X server is another session.
  if (const char* display_name = gdk_display_get_name(display))
    name += std::string(".") + display_name;
  return name;
}

Rect to_rect(const GdkRectangle& r) {
  return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
          static_cast<double>(r.height)};
}

}  // namespace

class GtkPlatform final : public Platform {
 public:
  GtkPlatform(int& argc, char**& argv, bool automation)
      : argc_(argc), argv_(argv), automation_(automation), paths_(resolve_paths(kIdentifier)) {
    for (int i = 0; i < argc; ++i) launch_args_.emplace_back(argv[i]);
    // Read now: once an update has replaced the file, /proc/self/exe names the
    // deleted old one, while the path is where the new version lives.
    if (gchar* self = g_file_read_link("/proc/self/exe", nullptr)) {
      if (!launch_args_.empty()) launch_args_[0] = self;
      g_free(self);
    }
  }

  ~GtkPlatform() override {
    if (context_) g_signal_handlers_disconnect_by_data(context_, this);
    instance_.reset();
    if (context_) g_object_unref(context_);
  }

  Status start() override {
    if (started_) return {};
    if (!gtk_init_check(&argc_, &argv_)) return make_error("cannot open display");
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return make_error("cannot open display");
    if (GDK_IS_X11_DISPLAY(display)) {
      // GDK ends the process on an X error no trap of its own claims, and
      // another client's window may vanish between our request and the
      // server's answer. An outermost trap that is never popped claims
      // every such error; the traps pushed inside it still get their own.
      // (Our own handler would not stay: libraries that swap handlers put
      // GDK's back.)
      gdk_x11_display_error_trap_push(display);
#if defined(NOLU_TEST_HOOKS)
      // What a window of another client that vanished under a request does.
      if (std::getenv("NOLU_TEST_X_ERROR")) {
        XMapWindow(GDK_DISPLAY_XDISPLAY(display), 1);
        XFlush(GDK_DISPLAY_XDISPLAY(display));
      }
#endif
    }

    instance_ = std::make_unique<SingleInstance>(single_instance_name(display));
    switch (instance_->claim()) {
      case SingleInstance::Role::Secondary: std::exit(0);
      case SingleInstance::Role::Primary:
        instance_->set_handler([this] {
          if (reopen_handler_) reopen_handler_();
        });
        break;
      case SingleInstance::Role::Standalone: break;
    }

    create_context();
    started_ = true;
    return {};
  }

  MainLoop& loop() override { return loop_; }

  Result<std::unique_ptr<Window>> create_window(const WindowDefinition& def,
                                                WebHost& host) override {
    if (!context_) return make_error("the platform is not started");
    host_ = &host;
    // Every window of ours shows one of our own pages: one web process serves
    // them all instead of one each. A remote page gets a process of its own.
    WebKitWebView* related =
        windows_.empty() || !def.remote_url.empty() ? nullptr : windows_.begin()->first;
    auto window = std::make_unique<WebWindow>(def, host, loop_,
                                              WebViewOptions{context_, automation_, related});
    windows_[window->web_view()] = window.get();
    if (def.label == kMainWindow || !first_view_) first_view_ = window->web_view();
    g_signal_connect(window->web_view(), "destroy", G_CALLBACK(&GtkPlatform::on_view_destroyed),
                     this);
    return std::unique_ptr<Window>(std::move(window));
  }

  std::vector<Screen> screens() override {
    std::vector<Screen> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      Screen screen;
      const char* model = gdk_monitor_get_model(monitor);
      screen.name_ = model && *model ? model : "Monitor " + std::to_string(i + 1);
      GdkRectangle r;
      gdk_monitor_get_geometry(monitor, &r);
      screen.frame = to_rect(r);
      gdk_monitor_get_workarea(monitor, &r);
      screen.work_area = to_rect(r);
      screen.scale_factor = gdk_monitor_get_scale_factor(monitor);
      screen.primary = gdk_monitor_is_primary(monitor);
      out.push_back(std::move(screen));
    }
    // X servers without RandR outputs name no primary monitor: take the first.
    bool any_primary = false;
    for (const auto& s : out) any_primary = any_primary || s.primary;
    if (!any_primary && !out.empty()) out.front().primary = true;
    return out;
  }

  const Paths& paths() const override { return paths_; }

  void exit_process(int code) override { loop_.quit(code); }

  Status relaunch() override {
    std::vector<char*> args;
    for (auto& a : launch_args_) args.push_back(a.data());
    args.push_back(nullptr);
    // The new process must find the single-instance name free.
    if (instance_) instance_->release();
    GError* error = nullptr;
    gboolean ok = g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                nullptr, &error);
    if (!ok) {
      std::string message = error ? error->message : "spawn failed";
      g_clear_error(&error);
      if (instance_) (void)instance_->claim();  // staying: take the name back
      return make_error(message);
    }
    exit_process(0);
    return {};
  }

  void set_reopen_handler(std::function<void()> handler) override {
    reopen_handler_ = std::move(handler);
  }

  Status open_uri(const std::string& uri) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    std::string message = error ? error->message : "no handler for " + uri;
    g_clear_error(&error);
    return make_error(message);
  }

  Status trust_server_certificate(const std::string& pem_file,
                                  const std::vector<std::string>& hosts) override {
    if (!context_) return make_error("the web context does not exist yet");
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(pem_file.c_str(), &error);
    if (!certificate) {
      std::string text = error ? error->message : "unreadable certificate";
      g_clear_error(&error);
      return make_error(pem_file + ": " + text);
    }
    for (const std::string& host : hosts)
      webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host.c_str());
    g_object_unref(certificate);
    return {};
  }

 private:
  void create_context() {
    std::string data_dir = (paths_.app_data / "webkit").string();
    std::string cache_dir = (paths_.app_cache / "webkit").string();
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr);
    start_asset_proxy(data);
    // WebKit starts relieving memory pressure (dropping caches, collecting
    // garbage) only at a third of 3 GB; our pages need far less, all day.
    WebKitMemoryPressureSettings* web_memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(web_memory, kWebProcessMemoryLimitMb);
    context_ =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                        "memory-pressure-settings", web_memory, nullptr));
    webkit_memory_pressure_settings_free(web_memory);
    g_object_unref(data);
    WebKitMemoryPressureSettings* network_memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(network_memory, kNetworkProcessMemoryLimitMb);
    webkit_website_data_manager_set_memory_pressure_settings(network_memory);
    webkit_memory_pressure_settings_free(network_memory);

    register_scheme("nolu", &GtkPlatform::on_app_request);
    register_scheme("asset", &GtkPlatform::on_asset_request);

    if (automation_) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started",
                       G_CALLBACK(&GtkPlatform::on_automation_started), this);
    }
  }

  // Media elements load cached files over plain http: all of it goes to the
  // asset proxy, which answers only the asset host.
  void start_asset_proxy(WebKitWebsiteDataManager* data) {
    auto proxy = AssetProxy::start(loop_, [this] { return host_; });
    if (!proxy) {
      std::fprintf(stderr, "%s\n", proxy.error().c_str());
      return;
    }
    asset_proxy_ = std::move(*proxy);
    const char* direct[] = {"127.0.0.1", "::1", nullptr};
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(nullptr, direct);
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http",
                                                       asset_proxy_->proxy_uri().c_str());
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           settings);
    webkit_network_proxy_settings_free(settings);
  }

  void register_scheme(const char* scheme, WebKitURISchemeRequestCallback callback) {
    webkit_web_context_register_uri_scheme(context_, scheme, callback, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  // A remote page reaches none of our files or cached media.
  WebHost* host_for(WebKitURISchemeRequest* request) {
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
      auto it = windows_.find(view);
      if (it != windows_.end()) return it->second->remote() ? nullptr : &it->second->host();
    }
    return host_;
  }

  template <class Serve>
  void answer(WebKitURISchemeRequest* request, Serve serve) {
    WebHost* host = host_for(request);
    auto parsed = read_scheme_request(request);
    if (!host || !parsed) {
      refuse_scheme_request(request);
      return;
    }
    finish_scheme_request(request, serve(*host, *parsed));
  }

  static void on_app_request(WebKitURISchemeRequest* request, gpointer self) {
    guard_callback([&] {
      static_cast<GtkPlatform*>(self)->answer(request, [](WebHost& host, const SchemeRequest& r) {
        return host.handle_app_request(r);
      });
    });
  }

  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self) {
    guard_callback([&] {
      static_cast<GtkPlatform*>(self)->answer(request, [](WebHost& host, const SchemeRequest& r) {
        return host.handle_asset_request(r);
      });
    });
  }

  static void on_view_destroyed(GtkWidget* widget, gpointer self) {
    guard_callback([&] {
      auto* p = static_cast<GtkPlatform*>(self);
      auto* view = WEBKIT_WEB_VIEW(widget);
      p->windows_.erase(view);
      if (p->first_view_ == view) p->first_view_ = nullptr;
    });
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
    guard_callback([&] {
      auto* p = static_cast<GtkPlatform*>(self);
      WebKitApplicationInfo* info = webkit_application_info_new();
      webkit_application_info_set_name(info, kProductName);
      webkit_automation_session_set_application_info(session, info);
      webkit_application_info_unref(info);
      g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkPlatform::on_create_web_view), p);
    });
  }

  // The driver's first browsing context is the main window; the others are
  // reachable as window handles because every view is under automation.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
    return guard_callback([&] { return static_cast<GtkPlatform*>(self)->first_view_; });
  }

  int& argc_;
  char**& argv_;
  bool automation_;
  bool started_ = false;
  Paths paths_;
  std::vector<std::string> launch_args_;
  GlibMainLoop loop_;
  std::unique_ptr<SingleInstance> instance_;
  WebKitWebContext* context_ = nullptr;
  WebHost* host_ = nullptr;
  std::map<WebKitWebView*, WebWindow*> windows_;
  WebKitWebView* first_view_ = nullptr;
  std::function<void()> reopen_handler_;
  std::unique_ptr<AssetProxy> asset_proxy_;  // before loop_ goes: its workers post to it
};

}  // namespace gtk

std::unique_ptr<Platform> make_gtk_platform(int& argc, char**& argv, bool automation) {
  return std::make_unique<gtk::GtkPlatform>(argc, argv, automation);
}

}  // namespace nolu::platform
