// A small strict reader for the PNG and ICO files the art generator writes: it checks
// structure and checksums and decodes 8-bit RGB/RGBA pixels (palette pictures as RGB).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace art_test {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::string& path);

struct Png {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    std::vector<std::string> chunks;  // chunk types in file order
    int channels = 0;                 // 3 or 4 once decoded
    Bytes pixels;                     // row-major, `channels` bytes per pixel
    std::string error;                // empty when the file is sound

    const std::uint8_t* at(int x, int y) const
    {
        return &pixels[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) *
                       static_cast<std::size_t>(channels)];
    }
};

// Parses and decodes a PNG file held in memory. Anything but sound 8-bit RGB, RGBA or palette
// without interlace is reported in `error`.
Png parse_png(const Bytes& data);

struct IcoEntry {
    int width = 0, height = 0;  // 256 for a stored 0
    int planes = 0, bit_count = 0;
    std::uint32_t size = 0, offset = 0;
    bool is_png = false;
    Png png;  // decoded for PNG entries
    // For bitmap entries:
    int dib_width = 0, dib_height = 0, dib_bit_count = 0, dib_compression = -1;
    Bytes rgba;  // top-down RGBA
};

struct Ico {
    int type = 0;
    std::vector<IcoEntry> entries;
    std::string error;
};

Ico parse_ico(const Bytes& data);

}  // namespace art_test
