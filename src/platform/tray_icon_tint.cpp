/*
 * Works from the alpha bytes alone: the input's colours are ignored, and each output pixel is
 * composed as a light glyph over a dark halo and, if asked, over a grey plate.
 */
#include "platform/tray_icon_tint.h"

#include <algorithm>
#include <cmath>

namespace nolu::platform {
namespace {

constexpr int kHaloRadius = 2;
constexpr double kGlyph = 250;
constexpr double kHalo = 24;
constexpr double kPlate = 120;

}  // namespace

std::vector<std::uint8_t> legible_template_icon(const std::vector<std::uint8_t>& rgba, int width,
                                                int height, bool opaque) {
  std::vector<std::uint8_t> out(rgba.size());
  // A picture with no size or too few bytes comes back unchanged, which keeps the pixel reads
  // below in bounds.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4)
    return rgba;
  auto alpha_at = [&](int x, int y) {
    return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + 3] / 255.0;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double glyph = alpha_at(x, y);
      // The highest alpha in the 5 by 5 square around the pixel, clipped at the picture's edges.
      double halo = 0;
      for (int dy = -kHaloRadius; dy <= kHaloRadius; ++dy)
        for (int dx = -kHaloRadius; dx <= kHaloRadius; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < width && ny < height)
            halo = std::max(halo, alpha_at(nx, ny));
        }
      // Glyph over halo, then (opaque) over the plate.
      double a = glyph + halo * (1 - glyph);
      // Dividing by a keeps the colour unpremultiplied: glyph 0 with halo 0.5 gives a = 0.5 and c
      // = 24, and on the plate 24 * 0.5 + 120 * 0.5 = 72.
      double c = a > 0 ? (kGlyph * glyph + kHalo * halo * (1 - glyph)) / a : 0;
      if (opaque) {
        c = c * a + kPlate * (1 - a);
        a = 1;
      }
      std::uint8_t* px = &out[(static_cast<std::size_t>(y) * width + x) * 4];
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(std::lround(c));
      px[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  return out;
}

}  // namespace nolu::platform
