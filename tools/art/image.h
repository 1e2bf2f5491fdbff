// 8-bit pictures as the file writers take them.
#pragma once
#include <cstdint>
#include <vector>

namespace art {

struct Image8 {
    int width = 0;
    int height = 0;
    int channels = 3;                  // 3 = RGB, 4 = RGBA (straight alpha)
    std::vector<std::uint8_t> pixels;  // row-major, `channels` bytes per pixel
};

}  // namespace art
