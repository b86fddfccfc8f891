/*
 * Simulates video playback without decoding: a player stores an anchor position and time, and its
 * position is computed from the virtual clock whenever it is asked for. The backend hands out
 * players and one content per window, and holds the media descriptions and scripted failures that
 * replace_item() consults. Callers own the players and layers; the backend and contents keep raw
 * pointers that the destructors remove, so a backend must outlive its players and a content its
 * layers. Player methods query the clock and the backend before locking their own mutex, so those
 * locks do not nest.
 */
#include "platform/fake/media_fake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace nolu::platform::fake {
namespace {

std::string number(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

// ---- clock

void FakeMediaClock::sleep_for(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  const auto deadline = loop_.now() + d;
  // Registered before the wait so that idle_sleepers() can count this thread. Two sleepers may
  // share a deadline, hence the multiset and the erase by iterator, which removes one entry only.
  auto it = deadlines_.insert(deadline);
  // The test is repeated after each wake-up: advancing 50 ms leaves a 100 ms sleeper waiting.
  wake_.wait(lock, [&] { return loop_.now() >= deadline; });
  deadlines_.erase(it);
}

void FakeMediaClock::advance(std::chrono::milliseconds by) {
  // Moves the clock before taking the mutex, so a timeout fired here can call idle_sleepers()
  // without deadlock. Locking afterwards means a sleeper is either already waiting or will see the
  // new time, so no wake-up is lost.
  loop_.advance(by);
  std::lock_guard lock(mutex_);
  wake_.notify_all();
}

std::size_t FakeMediaClock::idle_sleepers() const {
  std::lock_guard lock(mutex_);
  const auto now = loop_.now();
  // A woken thread may not have erased its entry yet, so deadlines already reached are left out.
  return static_cast<std::size_t>(
      std::count_if(deadlines_.begin(), deadlines_.end(), [&](auto d) { return d > now; }));
}

// ---- layers

FakeVideoLayer::FakeVideoLayer(FakeVideoContent& content, FakeVideoPlayer* player, double z,
                               float opacity)
    : content_(content), player_(player), opacity_(opacity), z_(z) {}

FakeVideoLayer::~FakeVideoLayer() {
  content_.check_thread();
  auto& layers = content_.layers_;
  layers.erase(std::remove(layers.begin(), layers.end(), this), layers.end());
}

void FakeVideoLayer::note(const std::string& change) {
  content_.check_thread();
  changes_.push_back(change);
}

void FakeVideoLayer::set_opacity(float opacity) {
  note("opacity " + number(opacity));
  opacity_.store(opacity);
}

void FakeVideoLayer::set_z(double z) {
  note("z " + number(z));
  z_ = z;
}

Rect FakeVideoLayer::frame() const { return content_.bounds(); }

// A backing layer has no player and so is never ready.
bool FakeVideoLayer::ready_for_display() const { return player_ && player_->item_ready(); }

Rect FakeVideoContent::bounds() const {
  const Size size = window_.inner_size();
  return Rect{0, 0, size.width, size.height};
}

void FakeVideoContent::check_thread() {
  // Counts the violation instead of failing, so a test can check the total at the end.
  if (!loop_.is_main_thread()) ++off_main_;
}

std::unique_ptr<VideoLayer> FakeVideoContent::add_player_layer(VideoPlayer& player, double z,
                                                               float opacity) {
  check_thread();
  // Set to 2, two calls succeed and bring the counter to 0, and from then on calls return null. -1
  // passes both tests and is never decremented.
  if (fail_player_layers_after == 0) return nullptr;
  if (fail_player_layers_after > 0) --fail_player_layers_after;
  auto layer =
      std::make_unique<FakeVideoLayer>(*this, dynamic_cast<FakeVideoPlayer*>(&player), z, opacity);
  layers_.insert(layers_.begin(), layer.get());
  return layer;
}

std::unique_ptr<VideoLayer> FakeVideoContent::add_backing_layer(double z, float opacity) {
  check_thread();
  if (fail_backing) return nullptr;
  auto layer = std::make_unique<FakeVideoLayer>(*this, nullptr, z, opacity);
  layers_.insert(layers_.begin(), layer.get());
  // Not reset when the layer is destroyed.
  black_ = true;
  return layer;
}

std::vector<FakeVideoLayer*> FakeVideoContent::stack() const {
  std::vector<FakeVideoLayer*> out = layers_;
  // The list is newest first and the sort is stable, so a newer layer lands below older ones of
  // equal z. Adding A and B at z 0, then C at -1, gives C, B, A.
  std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->z() < b->z(); });
  return out;
}

// ---- players

FakeVideoPlayer::FakeVideoPlayer(FakeMediaBackend& backend, int index)
    : backend_(backend), index_(index) {
  ++backend_.players_alive_;
}

FakeVideoPlayer::~FakeVideoPlayer() {
  {
    std::lock_guard lock(backend_.mutex_);
    auto& list = backend_.players_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  --backend_.players_alive_;
}

void FakeVideoPlayer::note(const std::string& call) { calls_.push_back(call); }

// Unknown (NaN), infinite and non-positive durations have no end, so positions in such media are
// not capped. Like the other _locked helpers, it expects the caller to hold mutex_.
double FakeVideoPlayer::end_locked() const {
  return std::isfinite(media_.duration) && media_.duration > 0
             ? media_.duration
             : std::numeric_limits<double>::infinity();
}

bool FakeVideoPlayer::open_locked(Instant now) const {
  return location_ && media_.opens && !held_ && now >= opens_at_;
}

double FakeVideoPlayer::position_locked(Instant now) const {
  // Time counts only from the later of the anchor and the opening. An item that opens at 200 ms
  // and was played at 0 is at 0.3 s when the clock reads 500 ms. While paused, stalled, behind or
  // not open, the anchor itself is the position.
  double p = anchor_position_;
  if (playing_ && !stalled_ && !behind_ && open_locked(now) && now > opens_at_)
    p += seconds(now - std::max(anchor_time_, opens_at_));
  return std::min(p, end_locked());
}

bool FakeVideoPlayer::replace_item(const std::string& location) {
  // A scripted failure returns before anything is touched: the previous item stays and the call is
  // not recorded.
  if (backend_.take_replace_failure(location)) return false;
  const FakeMedia media = backend_.media_for(location);
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  note("replace " + location);
  location_ = location;
  media_ = media;
  opens_at_ = now + media.open_after;
  anchor_position_ = 0;
  anchor_time_ = now;
  // The new item starts paused at 0. held_, the mute state and the volume carry over from the
  // previous item, so a hold set earlier also keeps this one from opening.
  playing_ = false;
  stalled_ = false;
  behind_ = false;
  return true;
}

void FakeVideoPlayer::release_item() {
  std::lock_guard lock(mutex_);
  note("release");
  location_.reset();
  playing_ = false;
}

bool FakeVideoPlayer::has_item() const {
  std::lock_guard lock(mutex_);
  return location_.has_value();
}

bool FakeVideoPlayer::item_ready() const {
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  return open_locked(now);
}

double FakeVideoPlayer::current_time() const {
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  if (!location_) return NAN;
  return position_locked(now);
}

double FakeVideoPlayer::duration() const {
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  if (!open_locked(now)) return NAN;
  return media_.duration;
}

float FakeVideoPlayer::rate() const {
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  // behind_ is not tested here, which is how fall_behind() keeps the rate at 1 while the position
  // stands still. An item that was played but is still opening also reports 1.
  if (!location_ || !playing_ || stalled_) return 0;
  return position_locked(now) >= end_locked() ? 0.0f : 1.0f;
}

void FakeVideoPlayer::play() {
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  note("play");
  // The position must be fixed before the flags are cleared, because it depends on them. After a
  // stall at 3 s and 5 s of waiting, play() resumes from 3; clearing stalled_ first would make it
  // 8.
  anchor_position_ = location_ ? position_locked(now) : 0;
  anchor_time_ = now;
  playing_ = location_.has_value();
  stalled_ = false;
  behind_ = false;
}

void FakeVideoPlayer::pause() {
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  note("pause");
  // Taken while playing_ is still true; otherwise the time played since the last anchor would be
  // lost.
  if (location_) anchor_position_ = position_locked(now);
  anchor_time_ = now;
  playing_ = false;
}

void FakeVideoPlayer::seek(double s) {
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  note("seek " + number(s));
  if (!location_) return;
  // Seeking to 12 in a 10 s item lands on 10. The flags are left alone, so a playing item goes on
  // from the new position and a stalled one stays stopped.
  anchor_position_ = std::clamp(s, 0.0, end_locked());
  anchor_time_ = now;
}

void FakeVideoPlayer::stall() { stop_here(&FakeVideoPlayer::stalled_); }

void FakeVideoPlayer::fall_behind() { stop_here(&FakeVideoPlayer::behind_); }

void FakeVideoPlayer::stop_here(bool FakeVideoPlayer::*reason) {
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  // Fixes the position before the flag is set; with the flag up, position_locked() would fall back
  // to the old anchor.
  if (location_) anchor_position_ = position_locked(now);
  anchor_time_ = now;
  this->*reason = true;
}

void FakeVideoPlayer::hold_opening(bool hold) {
  const Instant now = backend_.clock_.now();
  std::lock_guard lock(mutex_);
  // Anchoring on both edges keeps the progress made before a hold and leaves the held time out
  // once it is lifted.
  if (location_) anchor_position_ = position_locked(now);
  anchor_time_ = now;
  held_ = hold;
}

void FakeVideoPlayer::set_muted(bool muted) {
  std::lock_guard lock(mutex_);
  note(std::string("muted ") + (muted ? "1" : "0"));
  muted_ = muted;
}

bool FakeVideoPlayer::muted() const {
  std::lock_guard lock(mutex_);
  return muted_;
}

void FakeVideoPlayer::set_volume(float volume) {
  std::lock_guard lock(mutex_);
  note("volume " + number(volume));
  volume_ = volume;
}

float FakeVideoPlayer::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

std::string FakeVideoPlayer::location() const {
  std::lock_guard lock(mutex_);
  return location_.value_or("");
}

std::vector<std::string> FakeVideoPlayer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeVideoPlayer::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// ---- backend

FakeMediaBackend::~FakeMediaBackend() = default;

Result<VideoContent*> FakeMediaBackend::content(Window& window) {
  if (content_error) return make_error(*content_error);
  std::lock_guard lock(mutex_);
  auto& slot = contents_[&window];
  // Created on first use and kept for the backend's lifetime, so later calls for the same window
  // return the same pointer.
  if (!slot) slot = std::make_unique<FakeVideoContent>(loop_, window);
  return static_cast<VideoContent*>(slot.get());
}

Status FakeMediaBackend::make_page_transparent(Window& window) {
  std::lock_guard lock(mutex_);
  transparent_pages_.insert(&window);
  return {};
}

Status FakeMediaBackend::set_page_blank(Window& window, bool blank) {
  std::lock_guard lock(mutex_);
  if (blank)
    blank_pages_.insert(&window);
  else
    blank_pages_.erase(&window);
  return {};
}

bool FakeMediaBackend::page_blank(Window& window) const {
  std::lock_guard lock(mutex_);
  return blank_pages_.count(&window) > 0;
}

bool FakeMediaBackend::page_transparent(Window& window) const {
  std::lock_guard lock(mutex_);
  return transparent_pages_.count(&window) > 0;
}

FakeVideoContent* FakeMediaBackend::content_of(Window& window) const {
  std::lock_guard lock(mutex_);
  auto it = contents_.find(&window);
  return it == contents_.end() ? nullptr : it->second.get();
}

std::unique_ptr<VideoPlayer> FakeMediaBackend::create_player() {
  std::lock_guard lock(mutex_);
  // Counts down like fail_player_layers_after. Failed calls do not use up an index, so the players
  // made are numbered from 0 without gaps.
  if (fail_players_after == 0) return nullptr;
  if (fail_players_after > 0) --fail_players_after;
  auto player = std::make_unique<FakeVideoPlayer>(*this, players_made_++);
  players_.push_back(player.get());
  return player;
}

std::optional<std::string> FakeMediaBackend::location(const std::string& text, bool is_url) const {
  if (text.empty() || text.find('\n') != std::string::npos) return std::nullopt;
  if (is_url) {
    if (text.find("://") == std::string::npos) return std::nullopt;
    return text;
  }
  return "file://" + text;
}

void FakeMediaBackend::add_media(const std::string& location, FakeMedia media) {
  std::lock_guard lock(mutex_);
  media_[location] = media;
}

FakeMedia FakeMediaBackend::media_for(const std::string& location) const {
  std::lock_guard lock(mutex_);
  auto it = media_.find(location);
  return it == media_.end() ? FakeMedia{} : it->second;
}

void FakeMediaBackend::fail_replace(const std::string& location, int times) {
  std::lock_guard lock(mutex_);
  replace_failures_[location] = times;
}

bool FakeMediaBackend::take_replace_failure(const std::string& location) {
  std::lock_guard lock(mutex_);
  auto it = replace_failures_.find(location);
  // A count of 2 fails two replacements and then rests at 0, which lets later ones through; a
  // negative count is never used up.
  if (it == replace_failures_.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

std::vector<FakeVideoPlayer*> FakeMediaBackend::players() const {
  std::lock_guard lock(mutex_);
  return players_;
}

}  // namespace nolu::platform::fake
