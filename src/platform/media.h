#pragma once
// Platform service: video and audio playback surfaces under a window's web
// view. A window's content area holds layers (a black backing and one layer
// per player) stacked by z position beneath the page; a player plays one
// item at a time and its layer shows its picture.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/geometry.h"

namespace nolu::platform {

class Window;

// The longest media time a player takes: what a count of nanoseconds in a
// signed 64-bit integer holds, with room to spare.
inline constexpr double kMaxMediaSeconds = 9.0e9;

// Monotonic time as the player sees it. Real backends use the system's uptime
// clock; the fake one is virtual and moved by the test.
class MediaClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  virtual ~MediaClock() = default;
  virtual Instant now() const = 0;
  // Blocks the calling thread (never the main thread) for at least d.
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
};

// One playback engine with at most one current item. Safe to call from any
// thread, also concurrently; none of the calls waits for the main thread.
class VideoPlayer {
 public:
  virtual ~VideoPlayer() = default;

  // Makes an item for location (a URI from MediaBackend::location) and makes
  // it the current item, paused at its start. False when no item could be
  // made; the current item then stays.
  virtual bool replace_item(const std::string& location) = 0;
  virtual bool has_item() const = 0;
  // Drops the current item and all it holds (decoder, pictures): no item
  // afterwards.
  virtual void release_item() = 0;
  // The item has been opened and can show its first picture.
  virtual bool item_ready() const = 0;

  // Seconds; NaN when unknown (no item, not opened yet). A seek in flight
  // reports its target.
  virtual double current_time() const = 0;
  // Seconds; NaN when unknown, +infinity for a live stream.
  virtual double duration() const = 0;
  // 1 while playing; 0 when paused, at the end of the item, after an error
  // and while stalled for want of data.
  virtual float rate() const = 0;

  // Starts playing at rate 1 at once, without waiting to buffer more.
  virtual void play() = 0;
  virtual void pause() = 0;
  // Exact seek (no tolerance); held until the item can seek. seconds lies in
  // 0 .. kMaxMediaSeconds.
  virtual void seek(double seconds) = 0;

  virtual void set_muted(bool muted) = 0;
  virtual bool muted() const = 0;
  // Linear, 0..1.
  virtual void set_volume(float volume) = 0;
  virtual float volume() const = 0;
};

// A layer of a window's content area. Setters on the main thread only;
// opacity() and ready_for_display() may be read from any thread. The layer
// always covers the whole content area, following its size. Destroying it
// removes it from the content area (main thread).
class VideoLayer {
 public:
  virtual ~VideoLayer() = default;
  virtual void set_opacity(float opacity) = 0;  // no animation
  virtual float opacity() const = 0;
  virtual void set_z(double z) = 0;  // higher is nearer the page
  virtual double z() const = 0;
  virtual Rect frame() const = 0;
  // A player layer that has a picture of its player's current item.
  virtual bool ready_for_display() const = 0;
};

// The content area of one window, beneath its web view. Main thread only.
class VideoContent {
 public:
  virtual ~VideoContent() = default;
  virtual Rect bounds() const = 0;
  // A new layer showing player's picture, scaled to fill the area (cropping
  // what does not fit), at z with opacity. Inserted below the layers of the
  // same z. Null when the layer could not be made.
  virtual std::unique_ptr<VideoLayer> add_player_layer(VideoPlayer& player, double z,
                                                       float opacity) = 0;
  // A new opaque black layer at z with opacity, inserted below the layers of
  // the same z; from then on the area itself is black where no layer draws.
  virtual std::unique_ptr<VideoLayer> add_backing_layer(double z, float opacity) = 0;
};

class MediaBackend {
 public:
  virtual ~MediaBackend() = default;

  virtual MediaClock& clock() = 0;

  // The content area of window, made on first use (main thread). An error
  // when the window cannot hold video.
  virtual Result<VideoContent*> content(Window& window) = 0;

  // The window's page stops drawing its background and the window's own
  // background turns black, so the content area shows through the page.
  // Main thread.
  virtual Status make_page_transparent(Window& window) = 0;

  // The window's page says it draws nothing at all (blank), or that it draws
  // again: while blank, showing a new picture need not composite the page
  // over it. A page that loads anew counts as drawing. Main thread.
  virtual Status set_page_blank(Window& window, bool blank) = 0;

  // A new player without an item; null when none could be made.
  virtual std::unique_ptr<VideoPlayer> create_player() = 0;

  // The URI a player opens for text: a URL as given when it parses as an
  // absolute URI, or a file path (made absolute). None when text names
  // nothing a player could open.
  virtual std::optional<std::string> location(const std::string& text, bool is_url) const = 0;

  // Remote streams of players made from now on also accept servers whose
  // chain ends in a CA of pem_file, besides what the system trusts.
  virtual Status trust_extra_ca(const std::string& /*pem_file*/) { return {}; }
};

}  // namespace nolu::platform
