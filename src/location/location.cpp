/*
 * Answers one position request by racing the service's reading against a timeout on the main loop.
 * Both callbacks share a Pending record, and whichever runs first marks it answered, stops the
 * other and replies; answer_for turns a reading into JSON or an error text.
 */
#include "location/location.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace nolu::location {

using Kind = platform::LocationReading::Kind;

Result<Json> answer_for(const platform::LocationReading& reading) {
  switch (reading.kind) {
    case Kind::Position:
      // Both must be zero: latitude 0 with longitude 10 is a real place and is returned.
      if (reading.latitude == 0.0 && reading.longitude == 0.0) return make_error(kNoCachedLocation);
      return Json{{"latitude", reading.latitude}, {"longitude", reading.longitude}};
    case Kind::Denied: return make_error(kPermissionDenied);
    case Kind::NoPosition: return make_error(kNoCachedLocation);
    case Kind::Failed: break;
  }
  return make_error(std::string(kInternalPrefix) + reading.reason);
}

void query_location(platform::MainLoop& loop, platform::LocationService* service,
                    std::chrono::milliseconds wait, std::function<void(Result<Json>)> reply) {
  // The reply runs before this function returns here, unlike on the paths below.
  if (!service) {
    reply(make_error(std::string(kInternalPrefix) + kNoService));
    return;
  }
  struct Pending {
    std::function<void(Result<Json>)> reply;
    std::uint64_t timeout = 0;
    std::uint64_t request = 0;
    bool answered = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->reply = std::move(reply);
  // The service never answers inside request(), so both ids are known
  // before either callback can run.
  pending->timeout = loop.add_timeout(wait, [pending, service] {
    // exchange gives the old value, so the callback that comes second sees true and leaves reply
    // alone.
    if (std::exchange(pending->answered, true)) return;
    service->cancel(pending->request);
    pending->reply(make_error(kNoCachedLocation));
  });
  pending->request = service->request([pending, &loop](platform::LocationReading reading) {
    if (std::exchange(pending->answered, true)) return;
    loop.cancel_timeout(pending->timeout);
    pending->reply(answer_for(reading));
  });
}

}  // namespace nolu::location
