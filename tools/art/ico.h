// ICO encoder: 32-bit images, bitmaps below 256 px and PNG for the 256 px image.
#pragma once
#include <cstdint>
#include <vector>

#include "image.h"

namespace art {

// Each image must be square RGBA, 1..256 px. Entries are written in the order given.
std::vector<std::uint8_t> encode_ico(const std::vector<Image8>& images);

}  // namespace art
