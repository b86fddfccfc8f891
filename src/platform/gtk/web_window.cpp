#include "platform/gtk/web_window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "common/panic.h"
#include "platform/gtk/media_content.h"
#include "platform/gtk/window_state.h"
#include "platform/window_labels.h"

namespace nolu::platform::gtk {
namespace {

// WebKit features that slow down or stop a page nobody is looking at.
constexpr const char* kBackgroundThrottlingFeatures[] = {
    "HiddenPageDOMTimerThrottling",
    "HiddenPageDOMTimerThrottlingAutoIncreases",
    "HiddenPageCSSAnimationSuspension",
    "PageVisibilityBasedProcessSuppression",
};

void disable_background_throttling(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const char* id = webkit_feature_get_identifier(feature);
    for (const char* name : kBackgroundThrottlingFeatures)
      if (id && std::strcmp(id, name) == 0)
        webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

bool has_scheme(std::string_view uri, std::string_view scheme) {
  return uri.size() > scheme.size() && uri.substr(0, scheme.size()) == scheme &&
         uri[scheme.size()] == ':';
}

// The script world of the bridge's native half.
constexpr const char* kBridgeWorld = "nolu-bridge";

const char* request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// A page's reply may come later and from another thread; WebKit objects are
// only touched again on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::atomic<bool> answered{false};
};

}  // namespace

WebWindow::WebWindow(const WindowDefinition& def, WebHost& host, MainLoop& loop,
                     const WebViewOptions& options)
    : label_(def.label),
      home_uri_(def.remote_url.empty() ? "nolu://localhost/" + def.page : def.remote_url),
      remote_(!def.remote_url.empty()),
      host_(host),
      loop_(loop) {
  build_window(def);
  build_web_view(def, options);
  connect_signals();
  webkit_web_view_load_uri(web_view_, home_uri_.c_str());
  if (def.visible) (void)show();
}

WebWindow::~WebWindow() {
  if (home_source_) g_source_remove(home_source_);
  if (content_) g_signal_handlers_disconnect_by_data(content_, this);
  if (web_view_) g_signal_handlers_disconnect_by_data(web_view_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  if (content_) g_object_unref(content_);
}

void WebWindow::build_window(const WindowDefinition& def) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);

  // The visual cannot change once the window is realized: pick the one with
  // alpha now so a see-through window shows what lies behind it. Without a
  // compositor nothing would show through, and the X server would copy every
  // repaint of a window with alpha once more to the screen (a whole frame of
  // video at the video's rate).
  GdkScreen* screen = gtk_widget_get_screen(window_);
  if (gdk_screen_is_composited(screen))
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
  if (def.transparent) gtk_widget_set_app_paintable(window_, TRUE);
  see_through_ = def.transparent;

  gtk_window_set_title(w, def.title.c_str());
  gtk_window_set_default_size(w, static_cast<gint>(def.width), static_cast<gint>(def.height));
  if (def.min_width || def.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<gint>(def.min_width.value_or(0));
    hints.min_height = static_cast<gint>(def.min_height.value_or(0));
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(w, def.resizable);
  gtk_window_set_decorated(w, def.decorations);
  gtk_window_set_deletable(w, def.closable);
  gtk_window_set_skip_taskbar_hint(w, def.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, def.skip_taskbar);
  // The setters of a GTK window do not fail.
  if (def.always_on_top) (void)set_always_on_top(true);
  if (def.always_on_bottom) (void)set_level(kNormalWindowLevel - 1);
  if (def.visible_on_all_workspaces) (void)set_collection_behavior(kJoinAllWorkspaces);
  if (!def.focus) gtk_window_set_focus_on_map(w, FALSE);
  if (!def.focusable) gtk_window_set_accept_focus(w, FALSE);
  if (def.centred) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  if (def.x && def.y) gtk_window_move(w, static_cast<gint>(*def.x), static_cast<gint>(*def.y));
  if (def.fullscreen) (void)set_fullscreen(true);
  keep_above_through_fullscreen(w, &level_);

  overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(window_), overlay_);

  backing_ = gtk_drawing_area_new();
  gtk_widget_set_hexpand(backing_, TRUE);
  gtk_widget_set_vexpand(backing_, TRUE);
  gtk_container_add(GTK_CONTAINER(overlay_), backing_);
  keep_opaque_without_compositor(backing_, def.transparent);

  video_layer_ = gtk_overlay_new();
  gtk_widget_set_halign(video_layer_, GTK_ALIGN_FILL);
  gtk_widget_set_valign(video_layer_, GTK_ALIGN_FILL);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), video_layer_);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), video_layer_, TRUE);
  gtk_widget_show(video_layer_);
  gtk_widget_show(overlay_);
}

void WebWindow::build_web_view(const WindowDefinition& def, const WebViewOptions& options) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  if (def.background_throttling == BackgroundThrottling::Disabled)
    disable_background_throttling(settings);
  // The wallpaper's page is on screen all day and mostly draws nothing:
  // painted straight into shared memory it costs the web process far less
  // than composited through GL (without a GPU, the CPU pretending to be one).
  // Not the others: a see-through page painted so would replace the video
  // under it with its transparent pixels, and a screenshot of the main page
  // through WebKit's automation then at times waits for good.
  if (def.label == kWallpaperWindow)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  install_bridge();

  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                               //
                                           "web-context", options.context,                     //
                                           "related-view", options.related,                    //
                                           "user-content-manager", content_,                   //
                                           "settings", settings,                               //
                                           "website-policies", policies,                       //
                                           "is-controlled-by-automation", options.automation,  //
                                           nullptr));
  g_object_unref(policies);
  g_object_unref(settings);

  if (def.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web_view_, &clear);
  }
  gtk_widget_set_halign(GTK_WIDGET(web_view_), GTK_ALIGN_FILL);
  gtk_widget_set_valign(GTK_WIDGET(web_view_), GTK_ALIGN_FILL);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), GTK_WIDGET(web_view_));
  // Files dropped on a page would navigate it to file://.
  gtk_drag_dest_unset(GTK_WIDGET(web_view_));
  gtk_widget_show(GTK_WIDGET(web_view_));
}

void WebWindow::install_bridge() {
  content_ = webkit_user_content_manager_new();
  // A remote page gets nothing of ours.
  if (remote_) return;
  // The handler exists only in the bridge's own script world, and only our
  // relay script runs there, in the top frame of our pages: a message can
  // come from nowhere else, whatever an iframe knows.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "nolu",
                                                                         kBridgeWorld);
  const char* const allow[] = {"nolu://localhost/*", nullptr};
  const std::string relay = host_.bridge_relay_script();
  const std::string api = host_.bridge_script(label_);
  WebKitUserScript* scripts[] = {
      webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                       allow, nullptr),
      webkit_user_script_new(api.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr),
  };
  for (WebKitUserScript* script : scripts) {
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
}

void WebWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(&WebWindow::on_delete), this);
  g_signal_connect(backing_, "draw", G_CALLBACK(&WebWindow::on_draw_backing), this);
  // Before WebKit's own handler: it draws into whatever clip this leaves.
  g_signal_connect(web_view_, "draw", G_CALLBACK(&WebWindow::on_draw_web_view), this);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
  g_signal_connect(web_view_, "load-failed", G_CALLBACK(&WebWindow::on_load_failed), this);
  g_signal_connect(content_, "script-message-with-reply-received::nolu",
                   G_CALLBACK(&WebWindow::on_script_message), this);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  return guard_callback([self]() -> gboolean {
    auto* w = static_cast<WebWindow*>(self);
    bool keep = w->close_handler_ && w->close_handler_();
    // The shell owns this object; the native window goes only with it.
    if (!keep) (void)w->hide();
    return TRUE;
  });
}

// Black under video. A see-through window with a backdrop (the tray panel's
// look) shows the backing only when no compositor can blend it: the theme's
// window colour then keeps the page's own text readable.
gboolean WebWindow::on_draw_backing(GtkWidget* widget, cairo_t* cr, gpointer self) {
  return guard_callback([&]() -> gboolean {
    auto* w = static_cast<WebWindow*>(self);
    if (w->see_through_ && w->has_backdrop_) {
      gtk_render_background(gtk_widget_get_style_context(w->window_), cr, 0, 0,
                            gtk_widget_get_allocated_width(widget),
                            gtk_widget_get_allocated_height(widget));
      return FALSE;
    }
    // Under a picture that fills the window the black would never show.
    if (GtkVideoContent* video = GtkVideoContent::existing(w->video_layer()))
      if (video->covered()) return FALSE;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    return FALSE;
  });
}

// A page that draws nothing still has its frames taken, or WebKit would stop
// rendering it (timers and animation frames of the page wait for that): one
// pixel of it is composited instead of the whole window. GTK restores the
// context after each handler, so the clipped drawing happens here and the
// view's own handler is not run again.
gboolean WebWindow::on_draw_web_view(GtkWidget* widget, cairo_t* cr, gpointer self) {
  return guard_callback([&]() -> gboolean {
    if (!static_cast<WebWindow*>(self)->page_blank_) return FALSE;
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_clip(cr);
    GTK_WIDGET_GET_CLASS(widget)->draw(widget, cr);
    return TRUE;
  });
}

void WebWindow::set_page_blank(bool blank) {
  if (page_blank_ == blank) return;
  page_blank_ = blank;
  // Whatever the page last showed appears, or goes.
  gtk_widget_queue_draw(GTK_WIDGET(web_view_));
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  return guard_callback([&]() -> gboolean {
    if (static_cast<WebWindow*>(self)->decide(decision, type))
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return TRUE;
  });
}

// WebKit asks about the navigations of every frame without saying which one
// is the main frame; the response step does say so. An http(s) or about:
// navigation the guard does not know may be an iframe the page's policy let
// in, so it is judged again at its response, where a main-frame one is
// stopped before the page is replaced.
bool WebWindow::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // A remote window goes where its web pages lead (a sign-in passes through
  // several sites), over the web only; it opens no further windows.
  if (remote_ && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    std::string uri = request_uri(webkit_navigation_action_get_request(action));
    return has_scheme(uri, "https") || has_scheme(uri, "http") || has_scheme(uri, "about");
  }
  if (remote_) return type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      std::string uri = request_uri(webkit_navigation_action_get_request(action));
      if (host_.allow_navigation(label_, uri)) return true;
      return has_scheme(uri, "https") || has_scheme(uri, "http") || has_scheme(uri, "about");
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return true;
      std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
      return host_.allow_navigation(label_, uri);
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
    default: return false;
  }
}

// Whatever got past the guard into the main frame (about:blank, about:srcdoc,
// a page shown after its response was judged) is replaced by our page, so a
// window never stays without its bridge. A new document is drawn in full
// until it says it draws nothing.
void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  guard_callback([&] {
    auto* w = static_cast<WebWindow*>(self);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    w->set_page_blank(false);
    if (!w->remote_ && !w->shows_our_page()) w->go_home();
  });
}

// A main-frame load that fails (offline, no such host) would put WebKit's
// error page in the window under the failed address. Before its response the
// window still holds our page, which stays as it is.
gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri,
                                   GError* error, gpointer self) {
  return guard_callback([&]() -> gboolean {
    auto* w = static_cast<WebWindow*>(self);
    // A remote page shows WebKit's own error page.
    if (w->remote_) return FALSE;
    // A superseded or refused load shows no error page anyway.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
      return FALSE;
    if (w->host_.allow_navigation(w->label_, failing_uri ? failing_uri : "")) return FALSE;
    if (event == WEBKIT_LOAD_COMMITTED) w->go_home();
    return TRUE;
  });
}

bool WebWindow::shows_our_page() const {
  const char* uri = webkit_web_view_get_uri(web_view_);
  return host_.allow_navigation(label_, uri ? uri : "");
}

// Deferred: a load is not started from inside another load's signal.
void WebWindow::go_home() {
  if (home_source_) return;
  home_source_ = g_idle_add(
      [](gpointer self) -> gboolean {
        return guard_callback([self]() -> gboolean {
          auto* w = static_cast<WebWindow*>(self);
          w->home_source_ = 0;
          webkit_web_view_load_uri(w->web_view_, w->home_uri_.c_str());
          return G_SOURCE_REMOVE;
        });
      },
      this);
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self) {
  return guard_callback([&]() -> gboolean {
    static_cast<WebWindow*>(self)->handle_message(value, reply);
    return TRUE;
  });
}

void WebWindow::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The relay sends text only; anything else is left empty and refused.
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string message = text ? text : "";
  g_free(text);

  IpcOrigin origin;
  origin.window_label = label_;
  const char* uri = webkit_web_view_get_uri(web_view_);
  origin.page_uri = uri ? uri : "";
  // Only the relay in our top frame can reach this handler (install_bridge).
  origin.top_frame = true;

  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  MainLoop& loop = loop_;
  host_.handle_ipc(origin, message, [pending, &loop](std::string answer) {
    if (pending->answered.exchange(true)) return;
    loop.post([pending, answer = std::move(answer)] {
      JSCValue* result = jsc_value_new_string(pending->context, answer.c_str());
      webkit_script_message_reply_return_value(pending->reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->context);
      delete pending;
    });
  });
}

Status WebWindow::show() {
  show_after_withdrawal(gtk_window());
  return {};
}

Status WebWindow::hide() {
  hide_window(gtk_window());
  return {};
}

Status WebWindow::focus() {
  gtk_window_present_with_time(gtk_window(), GDK_CURRENT_TIME);
  return {};
}

bool WebWindow::is_visible() const { return is_shown(gtk_window()); }

bool WebWindow::is_focused() const { return gtk_window_is_active(gtk_window()); }

Status WebWindow::set_position(Point logical) {
  gtk_window_move(gtk_window(), static_cast<gint>(logical.x), static_cast<gint>(logical.y));
  return {};
}

Status WebWindow::set_size(Size logical) {
  gtk_window_resize(gtk_window(), std::max(1, static_cast<gint>(logical.width)),
                    std::max(1, static_cast<gint>(logical.height)));
  return {};
}

Point WebWindow::outer_position() const {
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return {static_cast<double>(frame.x), static_cast<double>(frame.y)};
  }
  gint x = 0, y = 0;
  gtk_window_get_position(gtk_window(), &x, &y);
  return {static_cast<double>(x), static_cast<double>(y)};
}

Size WebWindow::outer_size() const {
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    return {static_cast<double>(frame.width), static_cast<double>(frame.height)};
  }
  return inner_size();
}

Point WebWindow::inner_position() const {
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    gint x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    return {static_cast<double>(x), static_cast<double>(y)};
  }
  return outer_position();
}

Size WebWindow::inner_size() const {
  gint w = 0, h = 0;
  gtk_window_get_size(gtk_window(), &w, &h);
  return {static_cast<double>(w), static_cast<double>(h)};
}

double WebWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

std::string WebWindow::title() const {
  const char* t = gtk_window_get_title(gtk_window());
  return t ? t : "";
}

Status WebWindow::set_title(const std::string& title) {
  gtk_window_set_title(gtk_window(), title.c_str());
  return {};
}

Status WebWindow::set_alpha(double alpha) {
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  gtk_widget_set_opacity(window_, alpha_);
  return {};
}

Status WebWindow::set_backdrop(const Backdrop& backdrop) {
  backdrop_ = backdrop;
  has_backdrop_ = true;
  gtk_widget_queue_draw(backing_);
  return {};
}

Status WebWindow::set_always_on_top(bool on) {
  return set_level(on ? kNormalWindowLevel + 1 : kNormalWindowLevel);
}

void WebWindow::set_close_request_handler(std::function<bool()> handler) {
  close_handler_ = std::move(handler);
}

Status WebWindow::eval_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

Status WebWindow::reload() {
  webkit_web_view_reload(web_view_);
  return {};
}

Status WebWindow::unminimize() {
  gtk::unminimize(gtk_window());
  return {};
}

bool WebWindow::is_minimized() const { return gtk::is_minimized(gtk_window()); }

Status WebWindow::set_level(std::int64_t level) {
  level_ = level;
  always_on_top_ = level > kNormalWindowLevel;
  apply_level(gtk_window(), level);
  return {};
}

Status WebWindow::set_collection_behavior(std::uint64_t behavior) {
  collection_behavior_ = behavior;
  apply_collection_behavior(gtk_window(), behavior);
  return {};
}

Status WebWindow::set_fullscreen(bool on) {
  fullscreen_ = on;
  apply_fullscreen(gtk_window(), on);
  return {};
}

Status WebWindow::start_dragging() { return begin_move_from_pointer(gtk_window()); }

Status WebWindow::set_ignore_cursor_events(bool ignore) {
  ignore_cursor_events_ = ignore;
  apply_ignore_cursor_events(gtk_window(), ignore);
  return {};
}

}  // namespace nolu::platform::gtk
