#pragma once
// A window's content area for video: one drawing area in the window's video
// layer (under the web view) that paints the layers in z order, each with its
// opacity: black backings and the latest pictures of players, scaled to fill
// the area. Main thread only, except where noted.
#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gtk/media_gst_player.h"
#include "platform/media.h"

namespace nolu::platform::gtk {

class GtkVideoContent;

// What layers, frame listeners and queued repaints hold of a content area: it
// names the area while it lives and nothing once it is gone, so a repaint or
// a frame that arrives late finds nothing to touch.
struct ContentHandle {
  std::mutex mutex;
  GtkVideoContent* content = nullptr;  // null once the area is gone
  guint repaint = 0;                   // the queued repaint, 0 when none
  // Asks for a repaint; safe from any thread, coalesced.
  static void request_redraw(const std::shared_ptr<ContentHandle>& handle);
};

class GtkVideoLayer final : public VideoLayer {
 public:
  GtkVideoLayer(std::shared_ptr<ContentHandle> content, std::shared_ptr<FrameSource> frames,
                double z, float opacity);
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
  GtkVideoContent* content() const;  // main thread
  const std::shared_ptr<ContentHandle> handle_;
  std::shared_ptr<FrameSource> frames_;  // null for a black backing
  std::atomic<float> opacity_;
  double z_;
};

class GtkVideoContent final : public VideoContent {
 public:
  // Made once per video layer; freed with it.
  static GtkVideoContent* of(GtkOverlay* video_layer);
  // The one made for video_layer, or null when none was.
  static GtkVideoContent* existing(GtkOverlay* video_layer);
  ~GtkVideoContent() override;

  Rect bounds() const override;
  std::unique_ptr<VideoLayer> add_player_layer(VideoPlayer& player, double z,
                                               float opacity) override;
  std::unique_ptr<VideoLayer> add_backing_layer(double z, float opacity) override;

  // Asks for a repaint; safe from any thread, coalesced.
  void request_redraw() { ContentHandle::request_redraw(handle_); }
  // An opaque picture fills the whole area: nothing under it shows.
  bool covered() const;

 private:
  friend class GtkVideoLayer;
  friend struct ContentHandle;
  explicit GtkVideoContent(GtkOverlay* video_layer);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  // The area's size in device pixels.
  std::pair<int, int> device_size() const;
  void queue_draw();
  void insert(GtkVideoLayer* layer);
  void remove(GtkVideoLayer* layer);

  GtkWidget* area_;
  std::vector<GtkVideoLayer*> layers_;  // newest first
  bool black_ = false;
  const std::shared_ptr<ContentHandle> handle_ = std::make_shared<ContentHandle>();
};

}  // namespace nolu::platform::gtk
