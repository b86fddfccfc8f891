#include "platform/gtk/media_gst_player.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <utility>

#include "common/panic.h"

namespace nolu::platform::gtk {
namespace {

// playbin flags: video, audio, software volume (no subtitles, no visuals).
constexpr guint kPlayFlags = 0x1 | 0x2 | 0x10;
constexpr gint64 kForwardBuffer = 250 * GST_MSECOND;
// A frame later than this is dropped by the sink rather than shown late.
constexpr guint64 kMaxLateness = 20 * GST_MSECOND;
// A playing item that showed no new frame for this long has fallen behind.
constexpr gint64 kBehindAfterUs = 500 * 1000;
// Pictures ready for the screen, made once per item and reused: the one on
// screen, one a paint may still hold, one waiting for its time in the sink
// and one being converted. Without a pool of its own the converter would
// allocate every picture afresh.
constexpr guint kPoolMin = 2;
constexpr guint kPoolMax = 4;
// Each decoding thread keeps pictures of its own; two keep up with 1080p at
// 30 fps for a fraction of the memory (and of the CPU) of one per core.
// Heavier streams keep one per core.
constexpr int kFewDecodeThreads = 2;
constexpr double kFewThreadsPixelRate = 1920.0 * 1088 * 30;

double to_seconds(gint64 t) { return static_cast<double>(t) / GST_SECOND; }

struct SinkTarget {
  std::shared_ptr<FrameSource> frames;
  std::uint64_t item;
  std::shared_ptr<std::atomic<gint64>> shown;  // monotonic time of the last frame, us
};

GstFlowReturn on_new_sample(GstAppSink* sink, gpointer data) {
  return guard_callback([&] {
    auto* target = static_cast<SinkTarget*>(data);
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
      target->shown->store(g_get_monotonic_time());
      target->frames->push(target->item, sample);
    }
    return GST_FLOW_OK;
  });
}

GstFlowReturn on_new_preroll(GstAppSink* sink, gpointer data) {
  return guard_callback([&] {
    auto* target = static_cast<SinkTarget*>(data);
    if (GstSample* sample = gst_app_sink_pull_preroll(sink))
      target->frames->push(target->item, sample);
    return GST_FLOW_OK;
  });
}

void delete_target(gpointer data) { delete static_cast<SinkTarget*>(data); }

// The sink answers the converter's allocation query with a bounded pool.
GstPadProbeReturn on_sink_query(GstPad*, GstPadProbeInfo* info, gpointer) noexcept {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstVideoInfo video;
  if (!caps || !gst_video_info_from_caps(&video, caps)) return GST_PAD_PROBE_OK;
  GstBufferPool* pool = gst_video_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(video.size), kPoolMin,
                                    kPoolMax);
  gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  const bool configured = gst_buffer_pool_set_config(pool, config);
  if (configured) {
    gst_query_add_allocation_pool(query, pool, static_cast<guint>(video.size), kPoolMin, kPoolMax);
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  }
  gst_object_unref(pool);
  return configured ? GST_PAD_PROBE_HANDLED : GST_PAD_PROBE_OK;
}

GstPadProbeReturn on_decoder_event(GstPad*, GstPadProbeInfo* info, gpointer decoder) noexcept {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  int width = 0, height = 0, num = 0, den = 0;
  if (!s || !gst_structure_get_int(s, "width", &width) ||
      !gst_structure_get_int(s, "height", &height) ||
      !gst_structure_get_fraction(s, "framerate", &num, &den) || num <= 0 || den <= 0)
    return GST_PAD_PROBE_OK;
  const double rate = static_cast<double>(width) * height * num / den;
  g_object_set(decoder, "max-threads", rate <= kFewThreadsPixelRate ? kFewDecodeThreads : 0,
               nullptr);
  return GST_PAD_PROBE_OK;
}

// Sets up the item's video decoder (playbin makes it late): fewer threads
// for light streams, and pictures decoded into the decoder's own memory,
// then copied into the reused pictures downstream. Decoding straight into
// those looks cheaper, but the decoder keeps them as references, so each
// would be copied again into freshly allocated memory before it could go on.
void on_element_setup(GstElement*, GstElement* element, gpointer) noexcept {
  if (!GST_IS_VIDEO_DECODER(element)) return;
  GObjectClass* type = G_OBJECT_GET_CLASS(element);
  GParamSpec* direct = g_object_class_find_property(type, "direct-rendering");
  if (direct && direct->value_type == G_TYPE_BOOLEAN)
    g_object_set(element, "direct-rendering", FALSE, nullptr);
  GParamSpec* threads = g_object_class_find_property(type, "max-threads");
  if (!threads || threads->value_type != G_TYPE_INT) return;
  // The stream's size and rate are known once its caps arrive, before the
  // decoder opens with them.
  if (GstPad* pad = gst_element_get_static_pad(element, "sink")) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, on_decoder_event, element, nullptr);
    gst_object_unref(pad);
  }
}

}  // namespace

// ---- frames

FrameSource::~FrameSource() {
  if (sample_) gst_sample_unref(sample_);
}

void FrameSource::begin(std::uint64_t item) {
  GstSample* old = nullptr;
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    item_ = item;
    old = std::exchange(sample_, nullptr);
    has_frame_ = false;
    listener = listener_;
  }
  if (old) gst_sample_unref(old);
  if (listener) listener();
}

void FrameSource::push(std::uint64_t item, GstSample* sample) {
  GstSample* old = sample;
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    if (item == item_) {
      old = std::exchange(sample_, sample);
      has_frame_ = true;
      listener = listener_;
    }
  }
  if (old) gst_sample_unref(old);
  if (listener) listener();
}

GstSample* FrameSource::latest() const {
  std::lock_guard lock(mutex_);
  return sample_ ? gst_sample_ref(sample_) : nullptr;
}

void FrameSource::set_listener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void FrameSource::set_target(int width, int height) {
  std::lock_guard lock(mutex_);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  if (target_listener_) target_listener_(width, height);
}

std::pair<int, int> FrameSource::target() const {
  std::lock_guard lock(mutex_);
  return {width_, height_};
}

void FrameSource::set_target_listener(std::function<void(int, int)> listener) {
  std::lock_guard lock(mutex_);
  target_listener_ = std::move(listener);
}

// ---- one item

// Pictures in BGRx; at width x height with square pixels when both are known.
GstCaps* picture_caps(int width, int height) {
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
  if (width > 0 && height > 0)
    gst_caps_set_simple(caps, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  return caps;
}

struct GstItem {
  std::uint64_t id = 0;
  GstElement* pipeline = nullptr;
  GstElement* crop = nullptr;  // to the shown aspect ratio, before scaling
  GstElement* sink = nullptr;
  GSource* watch = nullptr;
  const std::shared_ptr<std::atomic<gint64>> shown = std::make_shared<std::atomic<gint64>>(0);

  mutable std::mutex mutex;
  bool prerolled = false;  // opened: its first picture is there
  bool failed = false;
  bool shut = false;
  bool moved = false;             // played or seeked away from the start
  bool waiting_for_data = false;  // stopped by an empty buffer while playing
  float rate = 0;
  std::optional<double> held_seek;
  std::optional<double> seeking_to;
  double last_position = 0;
  double duration = NAN;

  ~GstItem() {
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
    if (crop) gst_object_unref(crop);
    if (sink) gst_object_unref(sink);
  }

  static std::shared_ptr<GstItem> make(std::uint64_t id, const std::string& uri,
                                       const std::string& audio_sink,
                                       const std::shared_ptr<FrameSource>& frames, bool muted,
                                       float volume, GTlsDatabase* tls);
  // The pictures are cropped to fill width x height and scaled to it, by
  // GStreamer on its own threads; 0 x 0 leaves them as they are.
  void retarget(int width, int height) {
    if (crop) {
      const bool known = width > 0 && height > 0;
      g_object_set(crop, "aspect-ratio", known ? width : 0, known ? height : 1, nullptr);
    }
    GstCaps* caps = picture_caps(width, height);
    g_object_set(sink, "caps", caps, nullptr);
    gst_caps_unref(caps);
    if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
      gst_pad_push_event(pad, gst_event_new_reconfigure());
      gst_object_unref(pad);
    }
  }
  void start();
  void shutdown();
  void handle(GstMessage* message);  // main thread

  void seek_now(double seconds, GstSeekFlags how = GST_SEEK_FLAG_ACCURATE) {
    const gboolean sent = gst_element_seek_simple(
        pipeline, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | how),
        static_cast<gint64>(seconds * GST_SECOND));
    if (!sent) {
      std::lock_guard lock(mutex);
      seeking_to.reset();
    }
  }
  // Opened and showing its first picture. Asked of the pipeline itself, so
  // the answer does not wait for the main loop to hear of it.
  bool opened() {
    {
      std::lock_guard lock(mutex);
      if (failed || shut) return false;
      if (prerolled) return true;
    }
    GstState state = GST_STATE_NULL;
    if (gst_element_get_state(pipeline, &state, nullptr, 0) == GST_STATE_CHANGE_FAILURE)
      return false;
    return state >= GST_STATE_PAUSED;
  }
  void query_duration() {
    gint64 d = 0;
    if (!gst_element_query_duration(pipeline, GST_FORMAT_TIME, &d) || d <= 0) return;
    std::lock_guard lock(mutex);
    duration = to_seconds(d);
  }
};

namespace {

// Shuts the item down and lets it go. Its pictures and decoder state are
// freed only with the last reference to its pipeline: then the pages go
// back to the system rather than stay in the allocator's heaps between items.
void drop_item(std::shared_ptr<GstItem> item) {
  item->shutdown();
  item.reset();
  malloc_trim(0);
}

gboolean on_bus_message(GstBus*, GstMessage* message, gpointer data) {
  return guard_callback([&] {
    std::shared_ptr<GstItem> item = *static_cast<std::shared_ptr<GstItem>*>(data);
    item->handle(message);
    return G_SOURCE_CONTINUE;
  });
}

void delete_item_ref(gpointer data) { delete static_cast<std::shared_ptr<GstItem>*>(data); }

}  // namespace

namespace {
// An HTTPS source of the item checks servers against the given store.
void on_source_setup(GstElement*, GstElement* source, gpointer tls) noexcept {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "tls-database"))
    g_object_set(source, "tls-database", tls, nullptr);
}
}  // namespace

std::shared_ptr<GstItem> GstItem::make(std::uint64_t id, const std::string& uri,
                                       const std::string& audio_sink,
                                       const std::shared_ptr<FrameSource>& frames, bool muted,
                                       float volume, GTlsDatabase* tls) {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstElement* audio = gst_element_factory_make(audio_sink.c_str(), nullptr);
  if (!playbin || !sink || !audio) {
    for (GstElement* e : {playbin, sink, audio})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return nullptr;
  }
  const auto [width, height] = frames->target();
  GstCaps* caps = picture_caps(width, height);
  // Pictures come at their time; late ones are dropped upstream.
  g_object_set(sink, "caps", caps, "sync", TRUE, "qos", TRUE, "max-lateness",
               static_cast<gint64>(kMaxLateness), "max-buffers", 2u, "enable-last-sample", FALSE,
               nullptr);
  gst_caps_unref(caps);
  GstElement* crop = gst_element_factory_make("aspectratiocrop", nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = on_new_preroll;
  callbacks.new_sample = on_new_sample;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(audio), "sync"))
    g_object_set(audio, "sync", TRUE, nullptr);

  g_object_set(playbin, "uri", uri.c_str(), "video-sink", sink, "audio-sink", audio, "flags",
               kPlayFlags, "buffer-duration", kForwardBuffer, "mute", muted ? TRUE : FALSE,
               "volume", static_cast<double>(volume), nullptr);
  if (crop) g_object_set(playbin, "video-filter", crop, nullptr);
  g_signal_connect(playbin, "element-setup", G_CALLBACK(on_element_setup), nullptr);
  if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, on_sink_query, nullptr, nullptr);
    gst_object_unref(pad);
  }
  if (tls) {
    g_signal_connect_data(
        playbin, "source-setup", G_CALLBACK(on_source_setup), g_object_ref(tls),
        [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags{});
  }

  auto item = std::make_shared<GstItem>();
  item->id = id;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks,
                             new SinkTarget{frames, id, item->shown}, delete_target);
  item->sink = GST_ELEMENT(gst_object_ref(sink));
  item->crop = crop ? GST_ELEMENT(gst_object_ref(crop)) : nullptr;
  if (crop && width > 0 && height > 0) g_object_set(crop, "aspect-ratio", width, height, nullptr);
  item->pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
  GstBus* bus = gst_element_get_bus(playbin);
  item->watch = gst_bus_create_watch(bus);
  gst_object_unref(bus);
  g_source_set_callback(item->watch,
                        reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(on_bus_message)),
                        new std::shared_ptr<GstItem>(item), delete_item_ref);
  g_source_attach(item->watch, nullptr);  // the main loop's context
  return item;
}

void GstItem::start() {
  if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    std::lock_guard lock(mutex);
    failed = true;
  }
}

void GstItem::shutdown() {
  {
    std::lock_guard lock(mutex);
    shut = true;
    rate = 0;
  }
  if (watch) {
    g_source_destroy(watch);
    g_source_unref(watch);
    watch = nullptr;
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
}

void GstItem::handle(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE: {
      std::optional<double> seek;
      {
        std::lock_guard lock(mutex);
        if (shut) return;
        prerolled = true;
        seek = std::exchange(held_seek, std::nullopt);
        if (!seek) seeking_to.reset();
      }
      query_duration();
      if (seek) seek_now(*seek);
      break;
    }
    case GST_MESSAGE_DURATION_CHANGED: query_duration(); break;
    case GST_MESSAGE_EOS: {
      {
        std::lock_guard lock(mutex);
        if (shut) return;
        rate = 0;  // at the end the item stops, as a player does
        waiting_for_data = false;
      }
      gst_element_set_state(pipeline, GST_STATE_PAUSED);
      break;
    }
    case GST_MESSAGE_BUFFERING: {
      gint percent = 100;
      gst_message_parse_buffering(message, &percent);
      if (percent >= 100) {
        // Enough data again: a stream that stopped for it goes on by itself.
        bool resume = false;
        {
          std::lock_guard lock(mutex);
          if (shut) return;
          resume = std::exchange(waiting_for_data, false) && !failed;
          if (resume) rate = 1;
        }
        if (resume) gst_element_set_state(pipeline, GST_STATE_PLAYING);
        break;
      }
      bool stalled = false;
      {
        std::lock_guard lock(mutex);
        if (shut) return;
        stalled = rate > 0;
        rate = 0;  // out of data: stopped until the buffer fills or someone plays it
        if (stalled) waiting_for_data = true;
      }
      if (stalled) gst_element_set_state(pipeline, GST_STATE_PAUSED);
      break;
    }
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      bool first = false;
      {
        std::lock_guard lock(mutex);
        if (shut) return;
        first = !failed;
        failed = true;
        rate = 0;
      }
      if (first)
        std::fprintf(stderr, "[nolu] video item failed: %s\n",
                     error ? error->message : "unknown error");
      if (error) g_error_free(error);
      break;
    }
    default: break;
  }
}

// ---- player

GstVideoPlayer::GstVideoPlayer(std::string audio_sink, GTlsDatabase* tls)
    : audio_sink_(std::move(audio_sink)), tls_(tls ? G_TLS_DATABASE(g_object_ref(tls)) : nullptr) {
  frames_->set_target_listener([this](int width, int height) { retarget(width, height); });
}

GstVideoPlayer::~GstVideoPlayer() {
  frames_->set_target_listener(nullptr);  // waits for a resize in progress
  frames_->set_listener(nullptr);
  release_item();  // its last picture too, before the heaps are trimmed
  if (tls_) g_object_unref(tls_);
}

std::shared_ptr<GstItem> GstVideoPlayer::item() const {
  std::lock_guard lock(mutex_);
  return item_;
}

void GstVideoPlayer::retarget(int width, int height) {
  if (std::shared_ptr<GstItem> it = item()) it->retarget(width, height);
}

bool GstVideoPlayer::replace_item(const std::string& location) {
  std::uint64_t id = 0;
  bool muted = false;
  float volume = 1.0f;
  {
    std::lock_guard lock(mutex_);
    id = ++items_made_;
    muted = muted_;
    volume = volume_;
  }
  const auto target = frames_->target();
  std::shared_ptr<GstItem> fresh =
      GstItem::make(id, location, audio_sink_, frames_, muted, volume, tls_);
  if (!fresh) return false;
  std::shared_ptr<GstItem> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(item_, fresh);
  }
  // A resize that came in meanwhile went to the old item.
  if (const auto now = frames_->target(); now != target) fresh->retarget(now.first, now.second);
  frames_->begin(fresh->id);  // the old item's pictures go now
  if (old) drop_item(std::move(old));
  fresh->start();  // opens and shows its first picture, paused
  return true;
}

bool GstVideoPlayer::has_item() const { return item() != nullptr; }

void GstVideoPlayer::release_item() {
  std::shared_ptr<GstItem> old;
  std::uint64_t none = 0;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(item_, nullptr);
    none = ++items_made_;  // an id no item has: late pictures go nowhere
  }
  if (!old) return;
  frames_->begin(none);
  drop_item(std::move(old));
}

bool GstVideoPlayer::item_ready() const {
  std::shared_ptr<GstItem> it = item();
  return it && it->opened();
}

double GstVideoPlayer::current_time() const {
  std::shared_ptr<GstItem> it = item();
  if (!it) return NAN;
  {
    std::lock_guard lock(it->mutex);
    if (it->seeking_to) return *it->seeking_to;
    if (it->shut) return it->last_position;
  }
  if (!it->opened()) return 0;
  gint64 position = 0;
  const bool known =
      gst_element_query_position(it->pipeline, GST_FORMAT_TIME, &position) && position >= 0;
  std::lock_guard lock(it->mutex);
  if (known && !it->seeking_to) it->last_position = to_seconds(position);
  return it->seeking_to ? *it->seeking_to : it->last_position;
}

double GstVideoPlayer::duration() const {
  std::shared_ptr<GstItem> it = item();
  if (!it) return NAN;
  {
    std::lock_guard lock(it->mutex);
    if (!std::isnan(it->duration) || it->shut) return it->duration;
  }
  if (it->opened()) it->query_duration();
  std::lock_guard lock(it->mutex);
  return it->duration;
}

float GstVideoPlayer::rate() const {
  std::shared_ptr<GstItem> it = item();
  if (!it) return 0;
  std::lock_guard lock(it->mutex);
  return it->rate;
}

void GstVideoPlayer::play() {
  std::shared_ptr<GstItem> it = item();
  if (!it) return;
  bool behind = false;
  {
    std::lock_guard lock(it->mutex);
    if (it->shut) return;
    // Playing already, yet no frame for a while: decoding fell behind the
    // clock and every late frame is dropped. Skip ahead to the next key
    // frame so the picture moves again instead of chasing the clock.
    behind = it->rate > 0 && it->prerolled && !it->seeking_to && !it->failed &&
             g_get_monotonic_time() - it->shown->load() > kBehindAfterUs;
    it->rate = it->failed ? 0.0f : 1.0f;
    it->moved = true;
    it->waiting_for_data = false;
  }
  if (behind) {
    gint64 position = 0;
    if (gst_element_query_position(it->pipeline, GST_FORMAT_TIME, &position) && position >= 0) {
      {
        std::lock_guard lock(it->mutex);
        it->seeking_to = to_seconds(position);
      }
      it->seek_now(to_seconds(position),
                   static_cast<GstSeekFlags>(GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_AFTER));
    }
  }
  gst_element_set_state(it->pipeline, GST_STATE_PLAYING);
}

void GstVideoPlayer::pause() {
  std::shared_ptr<GstItem> it = item();
  if (!it) return;
  {
    std::lock_guard lock(it->mutex);
    if (it->shut) return;
    it->rate = 0;
    it->waiting_for_data = false;  // paused on purpose: stays paused
  }
  gst_element_set_state(it->pipeline, GST_STATE_PAUSED);
}

void GstVideoPlayer::seek(double seconds) {
  std::shared_ptr<GstItem> it = item();
  if (!it) return;
  // Never a time that overflows on conversion (NaN counts as the start).
  const double target = seconds > 0 ? std::min(seconds, kMaxMediaSeconds) : 0.0;
  {
    std::lock_guard lock(it->mutex);
    if (it->shut) return;
    if (!it->prerolled) {
      // Held until the item can seek; the start needs no seek at all.
      if (target == 0 && !it->moved) {
        it->held_seek.reset();
        it->seeking_to.reset();
      } else {
        it->held_seek = target;
        it->seeking_to = target;
      }
      it->moved = it->moved || target > 0;
      return;
    }
    it->seeking_to = target;
    it->moved = true;
  }
  it->seek_now(target);
}

void GstVideoPlayer::set_muted(bool muted) {
  std::shared_ptr<GstItem> it;
  {
    std::lock_guard lock(mutex_);
    muted_ = muted;
    it = item_;
  }
  if (it) g_object_set(it->pipeline, "mute", muted ? TRUE : FALSE, nullptr);
}

bool GstVideoPlayer::muted() const {
  std::lock_guard lock(mutex_);
  return muted_;
}

void GstVideoPlayer::set_volume(float volume) {
  std::shared_ptr<GstItem> it;
  {
    std::lock_guard lock(mutex_);
    volume_ = volume;
    it = item_;
  }
  if (it) g_object_set(it->pipeline, "volume", static_cast<double>(volume), nullptr);
}

float GstVideoPlayer::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

}  // namespace nolu::platform::gtk
