/*
 * Runs legible_template_icon on a small black glyph and samples three pixels of the result: inside
 * the glyph, just beside it and far from it. The samples show a light glyph with a dark halo, on a
 * clear ground or on a grey plate.
 */
#include <gtest/gtest.h>

#include "platform/tray_icon_tint.h"

namespace nolu::platform {
namespace {

constexpr int kSide = 12;

// A black 4 x 4 glyph in the middle of a transparent picture.
std::vector<std::uint8_t> template_picture() {
  // Colour bytes stay 0 and only the alpha is raised: the first glyph pixel, (4, 4), has its alpha
  // at (4 * 12 + 4) * 4 + 3 = 211.
  std::vector<std::uint8_t> rgba(kSide * kSide * 4, 0);
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 8; ++x) rgba[(y * kSide + x) * 4 + 3] = 255;
  return rgba;
}

struct Pixel {
  int grey;
  int alpha;
};

Pixel at(const std::vector<std::uint8_t>& rgba, int x, int y) {
  const std::uint8_t* p = &rgba[(y * kSide + x) * 4];
  EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
  return {p[0], p[3]};
}

TEST(TrayIconTint, GlyphLightHaloDarkAndOpaqueOnAPlateWhenAsked) {
  for (bool opaque : {false, true}) {
    const auto out = legible_template_icon(template_picture(), kSide, kSide, opaque);
    ASSERT_EQ(out.size(), template_picture().size());
    // The glyph spans 4 to 7 on both axes, so x = 3 is the pixel next to its left edge.
    const Pixel glyph = at(out, 5, 5), halo = at(out, 3, 5), corner = at(out, 0, 0);
    EXPECT_GT(glyph.grey, 200) << opaque;
    EXPECT_EQ(glyph.alpha, 255) << opaque;
    EXPECT_LT(halo.grey, 60) << opaque;
    EXPECT_EQ(halo.alpha, 255) << opaque;
    if (opaque) {
      // Distinct from both a black and a white tray.
      EXPECT_GT(corner.grey, 80);
      EXPECT_LT(corner.grey, 180);
      EXPECT_EQ(corner.alpha, 255);
    } else {
      EXPECT_EQ(corner.alpha, 0);
    }
  }
}

TEST(TrayIconTint, AShortBufferIsGivenBackAsItIs) {
  // A 12 x 12 picture needs 576 bytes; these are 10.
  const std::vector<std::uint8_t> short_buffer(10, 7);
  EXPECT_EQ(legible_template_icon(short_buffer, kSide, kSide, true), short_buffer);
}

}  // namespace
}  // namespace nolu::platform
