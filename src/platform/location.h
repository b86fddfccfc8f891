#pragma once
// Platform service: the position the system already holds for the user. It
// never prompts the user and never waits for a fresh fix of its own accord.
#include <cstdint>
#include <functional>
#include <string>

namespace nolu::platform {

struct LocationReading {
  enum class Kind {
    Position,    // latitude and longitude are set
    Denied,      // the system refuses this application
    NoPosition,  // the service runs but has no position to give
    Failed,      // the service is absent or broke; reason says why
  };
  Kind kind = Kind::NoPosition;
  double latitude = 0.0;
  double longitude = 0.0;
  std::string reason;
};

class LocationService {
 public:
  using Done = std::function<void(LocationReading)>;

  virtual ~LocationService() = default;

  // Starts asking; done runs exactly once on the main thread, never inside
  // this call, unless cancel(id) came first. Main thread only.
  virtual std::uint64_t request(Done done) = 0;
  // Drops the request: its done never runs. Unknown ids are ignored.
  virtual void cancel(std::uint64_t id) = 0;
};

}  // namespace nolu::platform
