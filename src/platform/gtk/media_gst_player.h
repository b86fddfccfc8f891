#pragma once
// A player on GStreamer. Each item is a playbin of its own (so nothing of an
// old item can reach a new one) whose video ends in an appsink; the frames go
// to the player's FrameSource, which its layer draws on the main thread.
//
// Threads: the API may be called from any thread. GStreamer's streaming
// threads only hand frames over (FrameSource's own lock) and never wait for
// the main thread; bus messages are handled on the main loop.
#include <gio/gio.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/media.h"

namespace nolu::platform::gtk {

// The latest picture of a player's current item.
class FrameSource {
 public:
  ~FrameSource();
  // A new item begins: its pictures replace nothing of the old one.
  void begin(std::uint64_t item);
  // From a streaming thread; takes the sample.
  void push(std::uint64_t item, GstSample* sample);
  // A new reference to the latest sample, or null.
  GstSample* latest() const;
  bool has_frame() const { return has_frame_.load(); }
  // Called (from any thread) whenever a new picture arrived.
  void set_listener(std::function<void()> listener);

  // The size, in device pixels, the pictures are shown at (0 x 0 unknown):
  // the player delivers them cropped and scaled to it, so drawing them is a
  // plain copy. Main thread.
  void set_target(int width, int height);
  std::pair<int, int> target() const;
  // Told of a new size, with the lock held: it must not wait for anything.
  void set_target_listener(std::function<void(int, int)> listener);

 private:
  mutable std::mutex mutex_;
  std::uint64_t item_ = 0;
  GstSample* sample_ = nullptr;
  std::function<void()> listener_;
  std::atomic<bool> has_frame_{false};
  int width_ = 0;
  int height_ = 0;
  std::function<void(int, int)> target_listener_;
};

struct GstItem;

class GstVideoPlayer final : public VideoPlayer {
 public:
  // audio_sink: the element factory that plays sound ("autoaudiosink", or
  // "fakesink" where no sound device works). tls: the certificate store of
  // remote streams, or null for the system's (a reference is kept).
  explicit GstVideoPlayer(std::string audio_sink, GTlsDatabase* tls = nullptr);
  ~GstVideoPlayer() override;

  bool replace_item(const std::string& location) override;
  bool has_item() const override;
  void release_item() override;
  bool item_ready() const override;
  double current_time() const override;
  double duration() const override;
  float rate() const override;
  void play() override;
  void pause() override;
  void seek(double seconds) override;
  void set_muted(bool muted) override;
  bool muted() const override;
  void set_volume(float volume) override;
  float volume() const override;

  const std::shared_ptr<FrameSource>& frames() const { return frames_; }

 private:
  std::shared_ptr<GstItem> item() const;
  void retarget(int width, int height);

  const std::string audio_sink_;
  GTlsDatabase* const tls_;
  const std::shared_ptr<FrameSource> frames_ = std::make_shared<FrameSource>();
  mutable std::mutex mutex_;
  std::shared_ptr<GstItem> item_;
  std::uint64_t items_made_ = 0;
  bool muted_ = false;
  float volume_ = 1.0f;
};

}  // namespace nolu::platform::gtk
