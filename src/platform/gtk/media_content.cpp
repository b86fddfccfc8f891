/*
 * Paints a window's video layers with cairo, from the topmost one that hides everything below it
 * up to the top. A new frame does not paint by itself: its listener queues one repaint on the main
 * loop through the shared ContentHandle, and the draw handler then pulls the latest sample of each
 * layer. The handle's mutex guards the area pointer and the id of the queued repaint. Layers and
 * area can go in either order, because a layer removes itself from a living area and a dying area
 * clears the pointer in the handle.
 */
#include "platform/gtk/media_content.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/panic.h"

namespace nolu::platform::gtk {
namespace {

constexpr const char* kContentKey = "nolu-video-content";
// Below this a layer leaves no trace in 8-bit colour.
constexpr float kInvisible = 1.0f / 512;

// Paints sample scaled to cover width x height (cropping what does not fit).
void paint_sample(cairo_t* cr, GstSample* sample, double width, double height, float opacity) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoFrame frame;
  if (!buffer || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return;
  const int w = GST_VIDEO_FRAME_WIDTH(&frame);
  const int h = GST_VIDEO_FRAME_HEIGHT(&frame);
  // The surface borrows the mapped plane and reads it as 32-bit pixels whose top byte is ignored,
  // so the frames must come in such a packed format. The stride is taken from the frame because
  // rows can be padded.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), CAIRO_FORMAT_RGB24, w, h,
      GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && w > 0 && h > 0) {
    // Pixels need not be square: 720 x 576 at 16/15 is shown 768 wide. An unset ratio counts as 1.
    const double par =
        info.par_d > 0 && info.par_n > 0 ? static_cast<double>(info.par_n) / info.par_d : 1.0;
    const double shown_w = w * par;
    // The larger factor covers both directions. For 1920 x 1080 in an 800 x 600 area the factors
    // are 0.417 and 0.556; 0.556 draws the picture about 1067 wide, and the offset of -133 crops
    // both sides equally.
    const double scale = std::max(width / shown_w, height / h);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_translate(cr, (width - shown_w * scale) / 2, (height - h * scale) / 2);
    cairo_scale(cr, scale * par, scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    // At one frame pixel per unit there is nothing to interpolate, so the cheap filter will do.
    // The filter belongs to the source pattern and has to be set after the source.
    const bool exact = std::abs(scale * par - 1) < 1e-6 && std::abs(scale - 1) < 1e-6;
    cairo_pattern_set_filter(cairo_get_source(cr),
                             exact ? CAIRO_FILTER_FAST : CAIRO_FILTER_BILINEAR);
    if (opacity >= 1.0f)
      cairo_paint(cr);
    else
      cairo_paint_with_alpha(cr, opacity);
    cairo_restore(cr);
  }
  // The surface points into the mapped frame, so it goes before the unmap.
  cairo_surface_destroy(surface);
  gst_video_frame_unmap(&frame);
}

}  // namespace

// ---- the handle

void ContentHandle::request_redraw(const std::shared_ptr<ContentHandle>& handle) {
  std::lock_guard lock(handle->mutex);
  // A repaint already waiting will fetch the latest frames when it draws, so a burst of frames
  // needs only one.
  if (!handle->content || handle->repaint) return;
  // The queued call holds the handle, never the area itself.
  handle->repaint = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        return guard_callback([data] {
          ContentHandle& h = **static_cast<std::shared_ptr<ContentHandle>*>(data);
          GtkVideoContent* content = nullptr;
          {
            // The lock also waits until request_redraw() has stored the source id. Otherwise this
            // callback could clear the id first, and the late store would block all further
            // repaints.
            std::lock_guard lock(h.mutex);
            // Cleared before drawing, so that a frame arriving from here on queues a new repaint
            // and the destructor does not remove a source that has finished.
            h.repaint = 0;
            content = h.content;
          }
          // Main thread: the content cannot go while this runs.
          if (content) content->queue_draw();
          return G_SOURCE_REMOVE;
        });
      },
      new std::shared_ptr<ContentHandle>(handle),
      [](gpointer data) { delete static_cast<std::shared_ptr<ContentHandle>*>(data); });
}

// ---- layers

GtkVideoLayer::GtkVideoLayer(std::shared_ptr<ContentHandle> content,
                             std::shared_ptr<FrameSource> frames, double z, float opacity)
    : handle_(std::move(content)), frames_(std::move(frames)), opacity_(opacity), z_(z) {
  // The listener captures the handle and not the layer, so a late frame touches neither a dead
  // layer nor a dead area.
  if (frames_) frames_->set_listener([handle = handle_] { ContentHandle::request_redraw(handle); });
}

GtkVideoLayer::~GtkVideoLayer() {
  // The frame source is shared and can outlive this layer, so its listener is taken off first.
  if (frames_) frames_->set_listener(nullptr);
  if (GtkVideoContent* c = content()) c->remove(this);
}

// The pointer stays valid after the lock is released only because the area is destroyed on the
// main thread, where callers must be too.
GtkVideoContent* GtkVideoLayer::content() const {
  std::lock_guard lock(handle_->mutex);
  return handle_->content;
}

void GtkVideoLayer::set_opacity(float opacity) {
  if (opacity_.exchange(opacity) != opacity)
    if (GtkVideoContent* c = content()) c->queue_draw();
}

void GtkVideoLayer::set_z(double z) {
  if (z_ == z) return;
  z_ = z;
  if (GtkVideoContent* c = content()) c->queue_draw();
}

Rect GtkVideoLayer::frame() const {
  GtkVideoContent* c = content();
  return c ? c->bounds() : Rect{};
}

void GtkVideoLayer::paint(cairo_t* cr, double width, double height) const {
  const float opacity = std::clamp(opacity_.load(), 0.0f, 1.0f);
  // At 1/512 even white over black gives 255/512, about 0.498, which rounds to 0.
  if (opacity < kInvisible) return;
  if (!frames_) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint_with_alpha(cr, opacity);
    return;
  }
  // latest() hands over a reference, released below. Without a picture the layer paints nothing,
  // and whatever lies under it shows.
  GstSample* sample = frames_->latest();
  if (!sample) return;
  paint_sample(cr, sample, width, height, opacity);
  gst_sample_unref(sample);
}

// ---- the area

GtkVideoContent* GtkVideoContent::existing(GtkOverlay* video_layer) {
  return static_cast<GtkVideoContent*>(g_object_get_data(G_OBJECT(video_layer), kContentKey));
}

GtkVideoContent* GtkVideoContent::of(GtkOverlay* video_layer) {
  if (GtkVideoContent* known = existing(video_layer)) return known;
  auto* content = new GtkVideoContent(video_layer);
  // The overlay owns the content from here on and deletes it along with its own data.
  g_object_set_data_full(G_OBJECT(video_layer), kContentKey, content,
                         [](gpointer data) { delete static_cast<GtkVideoContent*>(data); });
  return content;
}

GtkVideoContent::GtkVideoContent(GtkOverlay* video_layer) : area_(gtk_drawing_area_new()) {
  // A reference of our own keeps area_ valid until the destructor, even after the overlay has let
  // go of its child.
  g_object_ref_sink(area_);
  handle_->content = this;
  gtk_widget_set_hexpand(area_, TRUE);
  gtk_widget_set_vexpand(area_, TRUE);
  gtk_widget_set_can_focus(area_, FALSE);
  g_signal_connect(area_, "draw", G_CALLBACK(&GtkVideoContent::on_draw), this);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(&GtkVideoContent::on_size_allocate), this);
  // An empty overlay takes the area as its main child. Otherwise the area is stacked above that
  // child, and input passes through to it.
  if (!gtk_bin_get_child(GTK_BIN(video_layer))) {
    gtk_container_add(GTK_CONTAINER(video_layer), area_);
  } else {
    gtk_overlay_add_overlay(video_layer, area_);
    gtk_overlay_set_overlay_pass_through(video_layer, area_, TRUE);
  }
  gtk_widget_show(area_);
}

Rect GtkVideoContent::bounds() const {
  GtkAllocation a;
  gtk_widget_get_allocation(area_, &a);
  return Rect{0, 0, static_cast<double>(std::max(a.width, 0)),
              static_cast<double>(std::max(a.height, 0))};
}

GtkVideoContent::~GtkVideoContent() {
  {
    // Layers that outlive the area, late frames and a queued repaint find
    // nothing from now on.
    std::lock_guard lock(handle_->mutex);
    handle_->content = nullptr;
    // Removing the source frees its reference to the handle while the mutex is locked; handle_
    // still keeps the handle alive.
    if (handle_->repaint) g_source_remove(std::exchange(handle_->repaint, 0));
  }
  g_signal_handlers_disconnect_by_data(area_, this);
  g_object_unref(area_);
}

void GtkVideoContent::queue_draw() { gtk_widget_queue_draw(area_); }

bool GtkVideoContent::covered() const {
  // The z order does not matter here: layers above an opaque one only paint over it.
  return gtk_widget_get_visible(area_) &&
         std::any_of(layers_.begin(), layers_.end(), [](auto* layer) { return layer->covers(); });
}

std::unique_ptr<VideoLayer> GtkVideoContent::add_player_layer(VideoPlayer& player, double z,
                                                              float opacity) {
  // Only GStreamer players have a frame source to paint from; for other players the caller gets
  // null.
  auto* gst = dynamic_cast<GstVideoPlayer*>(&player);
  if (!gst) return nullptr;
  auto layer = std::make_unique<GtkVideoLayer>(handle_, gst->frames(), z, opacity);
  // The list keeps a plain pointer while the caller owns the layer, whose destructor takes it out
  // again.
  insert(layer.get());
  return layer;
}

std::unique_ptr<VideoLayer> GtkVideoContent::add_backing_layer(double z, float opacity) {
  auto layer = std::make_unique<GtkVideoLayer>(handle_, nullptr, z, opacity);
  // Stays set after the backing layer is gone, so on_draw() goes on painting black whenever no
  // layer covers the area.
  black_ = true;
  insert(layer.get());
  return layer;
}

std::pair<int, int> GtkVideoContent::device_size() const {
  GtkAllocation a;
  gtk_widget_get_allocation(area_, &a);
  const int scale = gtk_widget_get_scale_factor(area_);
  // GTK reports 1 x 1 before the first layout. Once laid out, 800 x 450 at scale 2 gives 1600 x
  // 900.
  if (a.width <= 1 || a.height <= 1) return {0, 0};  // not laid out yet
  return {a.width * scale, a.height * scale};
}

void GtkVideoContent::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self) {
  guard_callback([self] {
    auto* content = static_cast<GtkVideoContent*>(self);
    const auto size = content->device_size();
    for (GtkVideoLayer* layer : content->layers_) layer->set_target(size);
  });
}

void GtkVideoContent::insert(GtkVideoLayer* layer) {
  // This can be {0, 0} before the first layout; on_size_allocate() passes the real size later.
  layer->set_target(device_size());
  layers_.insert(layers_.begin(), layer);
  gtk_widget_queue_draw(area_);
}

void GtkVideoContent::remove(GtkVideoLayer* layer) {
  layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end());
  gtk_widget_queue_draw(area_);
}

gboolean GtkVideoContent::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  return guard_callback([&] {
    auto* content = static_cast<GtkVideoContent*>(self);
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    // Bottom first: by z, and below the older layers of the same z.
    std::vector<GtkVideoLayer*> order = content->layers_;
    // The sort must be stable to keep newest first within one z. If A and B are added at z 0 and
    // then C at z 1, the list C, B, A becomes B, A, C, and B is painted under A.
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->z() < b->z(); });
    // Whatever lies under the topmost opaque layer that covers the area is
    // hidden, the black under all layers too.
    auto first = order.end();
    for (auto it = order.end(); it != order.begin();) {
      --it;
      if ((*it)->covers()) {
        first = it;
        break;
      }
    }
    // Reached with end() when no layer covers the area, or when there are none. Then all are
    // painted, over black if a backing was ever added.
    if (first == order.end()) {
      first = order.begin();
      if (content->black_) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
      }
    }
    for (auto it = first; it != order.end(); ++it) (*it)->paint(cr, width, height);
    // FALSE lets the remaining draw handlers run.
    return FALSE;
  });
}

}  // namespace nolu::platform::gtk
