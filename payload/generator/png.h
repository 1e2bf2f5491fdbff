// PNG encoder: 8 bits per channel, RGB or RGBA, not interlaced, with sRGB, gAMA and pHYs.
#pragma once
#include <cstdint>
#include <vector>

#include "image.h"

namespace art {

std::vector<std::uint8_t> encode_png(const Image8& image);

}  // namespace art
