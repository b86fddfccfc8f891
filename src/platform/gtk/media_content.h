#pragma once
// A window's content area for video: one drawing area in the window's video
// layer (under the web view) that paints the layers in z order, each with its
// opacity: black backings and the latest pictures of players, scaled to fill
// the area. Main thread only, except where noted.
#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/gtk/media_gst_player.h"
#include "platform/media.h"

namespace nolu::platform::gtk {

class GtkVideoContent;

class GtkVideoLayer final : public VideoLayer {
 public:
  GtkVideoLayer(GtkVideoContent& content, std::shared_ptr<FrameSource> frames, double z, float opacity);
  ~GtkVideoLayer() override;
  void set_opacity(float opacity) override;
  float opacity() const override { return opacity_.load(); }
  void set_z(double z) override;
  double z() const override { return z_; }
  Rect frame() const override;
  bool ready_for_display() const override { return frames_ && frames_->has_frame(); }

  // Opaque over the whole area (a picture fills it when there is one).
  bool covers() const { return opacity_.load() >= 1.0f && (!frames_ || frames_->has_frame()); }
  // Pictures are wanted at this size (device pixels).
  void set_target(std::pair<int, int> size) {
    if (frames_) frames_->set_target(size.first, size.second);
  }
  // Paints the layer into the area's size.
  void paint(cairo_t* cr, double width, double height) const;

 private:
  GtkVideoContent& content_;
  std::shared_ptr<FrameSource> frames_;  // null for a black backing
  std::atomic<float> opacity_;
  double z_;
};

class GtkVideoContent final : public VideoContent {
 public:
  // Lives as long as the window: made once per video layer and never freed.
  static GtkVideoContent* of(GtkOverlay* video_layer);

  Rect bounds() const override;
  std::unique_ptr<VideoLayer> add_player_layer(VideoPlayer& player, double z, float opacity) override;
  std::unique_ptr<VideoLayer> add_backing_layer(double z, float opacity) override;

  // Asks for a repaint; safe from any thread, coalesced.
  void request_redraw();

 private:
  friend class GtkVideoLayer;
  explicit GtkVideoContent(GtkOverlay* video_layer);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  // The area's size in device pixels.
  std::pair<int, int> device_size() const;
  static gboolean on_redraw(gpointer self);
  void insert(GtkVideoLayer* layer);
  void remove(GtkVideoLayer* layer);

  GtkWidget* area_;
  std::vector<GtkVideoLayer*> layers_;  // newest first
  bool black_ = false;
  std::atomic<bool> redraw_queued_{false};
};

}  // namespace nolu::platform::gtk
