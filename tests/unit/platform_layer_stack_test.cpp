/*
 * Checks sole_shown_layer, which returns the index of the one layer that hides all others, or
 * nullopt when there is no such picture. The layers go in newest first, so the index counts from
 * the newest and says nothing of z.
 */
#include <gtest/gtest.h>

#include "platform/layer_stack.h"

namespace nolu::platform {
namespace {

LayerLook picture(double z, float opacity, bool has_frame = true) {
  return {z, opacity, true, has_frame};
}
LayerLook backing(double z) { return {z, 1.0f, false, false}; }

TEST(LayerStack, OnlyAnOpaquePictureOnTopShowsAlone) {
  struct Case {
    const char* what;
    std::vector<LayerLook> layers;  // newest first
    std::optional<std::size_t> sole;
  };
  // Layers below kInvisibleOpacity are passed over: with opacity 0 at index 0 and an opaque
  // picture at index 1, the answer is 1. At opacity 0.5 the top layer lets the next one through,
  // so neither shows alone.
  const Case cases[] = {
      {"no layers", {}, std::nullopt},
      {"a picture over the black backing", {picture(1, 1), backing(0)}, 0},
      {"only the black backing", {backing(0)}, std::nullopt},
      {"a picture still without a frame", {picture(1, 1, false), backing(0)}, std::nullopt},
      {"a picture fading in over another",
       {picture(2, 0.5f), picture(1, 1), backing(0)},
       std::nullopt},
      {"an invisible picture over the shown one", {picture(2, 0), picture(1, 1), backing(0)}, 1},
      {"a picture too faint to leave a trace over it",
       {picture(2, kInvisibleOpacity / 2), picture(1, 1)},
       1},
      {"the backing over the picture", {backing(2), picture(1, 1)}, std::nullopt},
      // Of equal z the older layer lies above the newer.
      {"equal z: the older on top", {picture(1, 0.5f), picture(1, 1)}, 1},
      {"equal z: a fading older layer on top", {picture(1, 1), picture(1, 0.5f)}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sole_shown_layer(c.layers), c.sole) << c.what;
}

}  // namespace
}  // namespace nolu::platform
