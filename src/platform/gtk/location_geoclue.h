#pragma once
// The location service on Linux: GeoClue2 on the system bus, at city
// accuracy, asked asynchronously on the main loop. GeoClue's own agent
// decides about access; this program shows no prompt.
#include <memory>
#include <string>

#include "platform/location.h"

namespace nolu::platform {

// desktop_id: the application's desktop-file name, which GeoClue's access
// rules are keyed by.
std::unique_ptr<LocationService> make_location_service(std::string desktop_id);

}  // namespace nolu::platform
