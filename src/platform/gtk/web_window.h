#pragma once
// A GtkWindow with, from bottom to top: a black backing, a layer for the
// video surfaces and the WebKit view of one of our pages.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/main_loop.h"
#include "platform/web_host.h"
#include "platform/window.h"
#include "platform/window_definition.h"

namespace nolu::platform::gtk {

struct WebViewOptions {
  WebKitWebContext* context = nullptr;
  bool automation = false;
  // A view of ours whose web process this one shares; none starts a new one.
  WebKitWebView* related = nullptr;
};

class WebWindow final : public Window {
 public:
  WebWindow(const WindowDefinition& def, WebHost& host, MainLoop& loop,
            const WebViewOptions& options);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const override { return label_; }

  Status show() override;
  Status hide() override;
  Status focus() override;
  bool is_visible() const override;
  bool is_focused() const override;

  Status set_position(Point logical) override;
  Status set_size(Size logical) override;
  Point outer_position() const override;
  Size outer_size() const override;
  Point inner_position() const override;
  Size inner_size() const override;
  double scale_factor() const override;

  std::string title() const override;
  Status set_title(const std::string& title) override;

  Status set_alpha(double alpha) override;
  double alpha() const override { return alpha_; }

  Status set_always_on_top(bool on) override;
  bool is_always_on_top() const override { return always_on_top_; }

  void set_close_request_handler(std::function<bool()> handler) override;

  Status eval_script(const std::string& script) override;
  Status reload() override;

  Status unminimize() override;
  bool is_minimized() const override;
  Status set_level(std::int64_t level) override;
  std::int64_t level() const override { return level_; }
  Status set_collection_behavior(std::uint64_t behavior) override;
  std::uint64_t collection_behavior() const override { return collection_behavior_; }
  Status set_fullscreen(bool on) override;
  Status start_dragging() override;
  bool is_fullscreen() const override { return fullscreen_; }
  Status set_ignore_cursor_events(bool ignore) override;
  bool ignores_cursor_events() const override { return ignore_cursor_events_; }
  Status set_backdrop(const Backdrop& backdrop) override;
  Backdrop backdrop() const override { return backdrop_; }

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return web_view_; }
  GtkOverlay* video_layer() const { return GTK_OVERLAY(video_layer_); }
  GtkWidget* backing() const { return backing_; }
  WebHost& host() const { return host_; }
  bool remote() const { return remote_; }

  // The page says it draws nothing (or something again). While it draws
  // nothing, a repaint of the video under it does not composite the whole
  // page over each picture. A new document draws until it says otherwise.
  void set_page_blank(bool blank);
  bool page_blank() const { return page_blank_; }

 private:
  void build_window(const WindowDefinition& def);
  void build_web_view(const WindowDefinition& def, const WebViewOptions& options);
  void install_bridge();
  void connect_signals();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_draw_backing(GtkWidget* widget, cairo_t* cr, gpointer);
  static gboolean on_draw_web_view(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                 gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);

  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  bool shows_our_page() const;
  void go_home();

  std::string label_;
  std::string home_uri_;  // the window's own page, where a stray navigation ends
  bool remote_ = false;   // shows a remote page: no bridge, no guard
  guint home_source_ = 0;
  WebHost& host_;
  MainLoop& loop_;
  GtkWidget* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* backing_ = nullptr;
  GtkWidget* video_layer_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  double alpha_ = 1.0;
  bool see_through_ = false;
  bool page_blank_ = false;
  bool has_backdrop_ = false;
  bool always_on_top_ = false;
  std::int64_t level_ = kNormalWindowLevel;
  std::uint64_t collection_behavior_ = 0;
  bool fullscreen_ = false;
  bool ignore_cursor_events_ = false;
  Backdrop backdrop_;
  std::function<bool()> close_handler_;
};

}  // namespace nolu::platform::gtk
