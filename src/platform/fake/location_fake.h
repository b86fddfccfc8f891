#pragma once
// A location service whose answers the test gives: requests stay open until
// the test answers them (through the main loop, as the real one does).
#include <cstdint>
#include <map>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/location.h"

namespace nolu::platform::fake {

class FakeLocationService final : public LocationService {
 public:
  explicit FakeLocationService(FakeMainLoop& loop) : loop_(loop) {}

  std::uint64_t request(Done done) override;
  void cancel(std::uint64_t id) override;

  // Answers every open request with reading (posted to the loop). False when
  // none was open.
  bool answer(const LocationReading& reading);
  std::size_t open_requests() const { return open_.size(); }
  const std::vector<std::uint64_t>& cancelled() const { return cancelled_; }

 private:
  FakeMainLoop& loop_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Done> open_;
  std::vector<std::uint64_t> cancelled_;
};

}  // namespace nolu::platform::fake
