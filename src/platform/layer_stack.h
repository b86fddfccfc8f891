#pragma once
// Which of a window's video layers make what shows: pure rules shared by the
// drawing code and the tests.
#include <cstddef>
#include <optional>
#include <vector>

namespace nolu::platform {

// Below this a layer leaves no trace in 8-bit colour.
inline constexpr float kInvisibleOpacity = 1.0f / 512;

struct LayerLook {
  double z = 0;
  float opacity = 0;
  bool picture = false;    // a player's pictures (else a black backing)
  bool has_frame = false;  // a picture has arrived
};

// The one layer whose picture alone is what shows (index into layers, which
// are newest first; the newer of equal z lies below): the topmost visible
// layer when it is an opaque picture. None when anything else shows through
// or over it.
std::optional<std::size_t> sole_shown_layer(const std::vector<LayerLook>& layers);

}  // namespace nolu::platform
