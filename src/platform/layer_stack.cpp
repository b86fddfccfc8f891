#include "platform/layer_stack.h"

namespace nolu::platform {

std::optional<std::size_t> sole_shown_layer(const std::vector<LayerLook>& layers) {
  std::optional<std::size_t> top;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].opacity < kInvisibleOpacity) continue;
    // Newest first: an older layer of the same z lies above a newer one.
    if (!top || layers[i].z >= layers[*top].z) top = i;
  }
  if (!top) return std::nullopt;
  const LayerLook& look = layers[*top];
  if (!look.picture || !look.has_frame || look.opacity < 1.0f) return std::nullopt;
  return top;
}

}  // namespace nolu::platform
