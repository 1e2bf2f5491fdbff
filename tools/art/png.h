// PNG encoder: 8 bits per channel, RGB or RGBA (an RGB picture of at most 256 colours as a
// palette picture where that is smaller), not interlaced, with sRGB, gAMA and pHYs.
#pragma once
#include <cstdint>
#include <vector>

#include "image.h"

namespace art {

std::vector<std::uint8_t> encode_png(const Image8& image);

}  // namespace art
