#pragma once
// In-memory media for tests: players whose items open and advance on the
// fake main loop's virtual clock, layers that record every change (and note
// a change made off the main thread), scripted failures.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/media.h"

namespace nolu::platform::fake {

// Virtual time of the fake main loop. sleep_for blocks the calling thread
// until advance() has moved the loop's clock past its deadline.
class FakeMediaClock final : public MediaClock {
 public:
  explicit FakeMediaClock(FakeMainLoop& loop) : loop_(loop) {}
  Instant now() const override { return Instant(loop_.now()); }
  void sleep_for(std::chrono::milliseconds d) override;

  // Moves the loop's clock (firing its timeouts), then wakes the sleepers
  // whose time has come.
  void advance(std::chrono::milliseconds by);
  // Threads asleep here whose deadline is still ahead.
  std::size_t idle_sleepers() const;

 private:
  FakeMainLoop& loop_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::multiset<std::chrono::milliseconds> deadlines_;
};

struct FakeMedia {
  double duration = 10;                     // seconds; NaN unknown, inf live
  std::chrono::milliseconds open_after{0};  // until the item is ready
  bool opens = true;                        // false: never ready
};

class FakeVideoPlayer;

class FakeVideoLayer final : public VideoLayer {
 public:
  FakeVideoLayer(class FakeVideoContent& content, FakeVideoPlayer* player, double z, float opacity);
  ~FakeVideoLayer() override;
  void set_opacity(float opacity) override;
  float opacity() const override { return opacity_.load(); }
  void set_z(double z) override;
  double z() const override { return z_; }
  Rect frame() const override;
  bool ready_for_display() const override;

  bool is_backing() const { return player_ == nullptr; }
  FakeVideoPlayer* player() const { return player_; }
  // Every change, in order: "opacity 0.5", "z -1".
  const std::vector<std::string>& changes() const { return changes_; }

 private:
  void note(const std::string& change);
  FakeVideoContent& content_;
  FakeVideoPlayer* player_;
  std::atomic<float> opacity_;
  double z_;
  std::vector<std::string> changes_;
};

class FakeVideoContent final : public VideoContent {
 public:
  FakeVideoContent(FakeMainLoop& loop, Window& window) : loop_(loop), window_(window) {}
  Rect bounds() const override;
  std::unique_ptr<VideoLayer> add_player_layer(VideoPlayer& player, double z,
                                               float opacity) override;
  std::unique_ptr<VideoLayer> add_backing_layer(double z, float opacity) override;

  // Layers in the area, bottom first (z, then insertion below equal z).
  std::vector<FakeVideoLayer*> stack() const;
  std::size_t layer_count() const { return layers_.size(); }
  bool black() const { return black_; }
  // Layer changes and insertions made off the main thread.
  int off_main_changes() const { return off_main_.load(); }

  // Scripting: the next layer creations fail.
  int fail_player_layers_after = -1;  // that many succeed first; -1 never fails
  bool fail_backing = false;

 private:
  friend class FakeVideoLayer;
  void check_thread();
  FakeMainLoop& loop_;
  Window& window_;
  std::vector<FakeVideoLayer*> layers_;  // insertion order, newest first
  bool black_ = false;
  std::atomic<int> off_main_{0};
};

class FakeVideoPlayer final : public VideoPlayer {
 public:
  FakeVideoPlayer(class FakeMediaBackend& backend, int index);
  ~FakeVideoPlayer() override;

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

  // Scripting: stops for want of data where it is (rate 0) until played again.
  void stall();
  // Scripting: the picture stops where it is while the rate stays 1, as when
  // decoding falls behind and every late frame is dropped, until played again.
  void fall_behind();
  // While held, the current item does not open (not ready, does not move).
  void hold_opening(bool hold);
  // Observation.
  int index() const { return index_; }
  std::string location() const;
  // Every call that changes something, in order: "replace L", "play",
  // "pause", "seek 0", "muted 1", "volume 0.5".
  std::vector<std::string> calls() const;
  void clear_calls();

 private:
  using Instant = MediaClock::Instant;
  bool open_locked(Instant now) const;
  double position_locked(Instant now) const;
  double end_locked() const;
  void note(const std::string& call);
  // The position stops where it is, for reason, until played again.
  void stop_here(bool FakeVideoPlayer::*reason);

  FakeMediaBackend& backend_;
  int index_;
  mutable std::mutex mutex_;
  std::optional<std::string> location_;
  FakeMedia media_;
  Instant opens_at_{};
  double anchor_position_ = 0;
  Instant anchor_time_{};
  bool playing_ = false;
  bool stalled_ = false;
  bool behind_ = false;
  bool held_ = false;
  bool muted_ = false;
  float volume_ = 1.0f;
  std::vector<std::string> calls_;
};

class FakeMediaBackend final : public MediaBackend {
 public:
  explicit FakeMediaBackend(FakeMainLoop& loop) : loop_(loop), clock_(loop) {}
  ~FakeMediaBackend() override;

  FakeMediaClock& clock() override { return clock_; }
  Result<VideoContent*> content(Window& window) override;
  Status make_page_transparent(Window& window) override;
  Status set_page_blank(Window& window, bool blank) override;
  std::unique_ptr<VideoPlayer> create_player() override;
  // URLs must contain "://"; paths become "file://" + the path. Empty text,
  // or text containing "\n", names nothing.
  std::optional<std::string> location(const std::string& text, bool is_url) const override;

  // Scripting. Media not added opens with the defaults.
  void add_media(const std::string& location, FakeMedia media);
  FakeMedia media_for(const std::string& location) const;
  // replace_item of location fails (the count of failures left; -1 always).
  void fail_replace(const std::string& location, int times = -1);
  bool take_replace_failure(const std::string& location);
  int fail_players_after = -1;  // that many players are made, then none
  std::optional<std::string> content_error;

  // Observation.
  bool page_transparent(Window& window) const;
  bool page_blank(Window& window) const;
  FakeVideoContent* content_of(Window& window) const;
  std::vector<FakeVideoPlayer*> players() const;
  int players_made() const { return players_made_.load(); }
  int players_alive() const { return players_alive_.load(); }

 private:
  friend class FakeVideoPlayer;
  FakeMainLoop& loop_;
  FakeMediaClock clock_;
  mutable std::mutex mutex_;
  std::map<std::string, FakeMedia> media_;
  std::map<std::string, int> replace_failures_;
  std::map<Window*, std::unique_ptr<FakeVideoContent>> contents_;
  std::set<Window*> transparent_pages_;
  std::set<Window*> blank_pages_;
  std::vector<FakeVideoPlayer*> players_;
  std::atomic<int> players_made_{0};
  std::atomic<int> players_alive_{0};
};

}  // namespace nolu::platform::fake
