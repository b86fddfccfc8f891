#pragma once
// A template tray picture (a black glyph on transparent, which a tray of the
// other colour would show as nothing) made legible on any tray: the glyph
// light, ringed with a dark halo. Trays that cannot blend (no compositor)
// show transparent pixels as black, so an opaque picture puts all of it on a
// mid-grey plate.
#include <cstdint>
#include <vector>

namespace nolu::platform {

// rgba: width * height pixels, 4 bytes each, not premultiplied. Same layout out.
std::vector<std::uint8_t> legible_template_icon(const std::vector<std::uint8_t>& rgba, int width,
                                                int height, bool opaque);

}  // namespace nolu::platform
