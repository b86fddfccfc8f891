/*
 * Keeps each request's callback under a rising id until answer() posts all of them to the loop or
 * cancel() drops one and records its id.
 */
#include "platform/fake/location_fake.h"

#include <memory>
#include <utility>

namespace nolu::platform::fake {

std::uint64_t FakeLocationService::request(Done done) {
  const std::uint64_t id = next_id_++;
  open_.emplace(id, std::move(done));
  return id;
}

void FakeLocationService::cancel(std::uint64_t id) {
  // Ids already answered or cancelled are not recorded.
  if (open_.erase(id) > 0) cancelled_.push_back(id);
}

bool FakeLocationService::answer(const LocationReading& reading) {
  if (open_.empty()) return false;
  for (auto& [id, done] : open_) loop_.post([done = std::move(done), reading] { done(reading); });
  open_.clear();
  return true;
}

}  // namespace nolu::platform::fake
