#pragma once
// The media service on Linux: one GStreamer playbin per player item, its
// pictures drawn under the window's transparent web view.
#include <memory>

#include "platform/media.h"

namespace nolu::platform {

// Null when GStreamer cannot start (the service is then not available).
std::unique_ptr<MediaBackend> make_media();

}  // namespace nolu::platform
