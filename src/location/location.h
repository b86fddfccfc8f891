#pragma once
// The user's approximate position for the time-of-day choice: only what the
// system already holds, asked without blocking the main loop and given up
// after a bounded wait.
#include <chrono>
#include <functional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "platform/location.h"
#include "platform/main_loop.h"

namespace nolu::location {

// Long enough for a running service to answer from what it holds; short
// enough that the page's fallback position is not held up for long.
inline constexpr std::chrono::milliseconds kLocationWait{4000};

inline constexpr const char* kPermissionDenied = "location permission not granted";
inline constexpr const char* kNoCachedLocation = "no cached location available";
inline constexpr const char* kInternalPrefix = "location internal error: ";
inline constexpr const char* kNoService = "no location service in this build";

// {"latitude", "longitude"} or the error text of the reading. A position of
// exactly 0/0 is what a service gives when it knows nothing.
Result<Json> answer_for(const platform::LocationReading& reading);

// Asks service and calls reply exactly once on the main thread: with the
// reading, or "no cached location available" when none came within wait
// (the request is then cancelled). Main thread only.
void query_location(platform::MainLoop& loop, platform::LocationService* service,
                    std::chrono::milliseconds wait, std::function<void(Result<Json>)> reply);

}  // namespace nolu::location
