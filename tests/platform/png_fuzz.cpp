// libFuzzer target for the PNG decoder and the inflate below it. Chunk CRCs are rewritten before
// decoding, so that mutated inputs reach the header checks, inflate and unfiltering instead of
// stopping at the first checksum.
#include "png.h"
#include "scale.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> file(data, data + size);
    std::size_t pos = 8;
    while (file.size() >= 8 && file.size() - pos >= 12) {
        const std::uint32_t length = (std::uint32_t{file[pos]} << 24) | (std::uint32_t{file[pos + 1]} << 16) |
                                     (std::uint32_t{file[pos + 2]} << 8) | file[pos + 3];
        if (length > file.size() - pos - 12) break;
        const std::uint32_t crc = plat::crc32(std::span(file).subspan(pos + 4, length + 4));
        for (int k = 0; k < 4; ++k)
            file[pos + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
        pos += 12 + length;
    }
    if (const auto picture = plat::decode_png(file)) {
        if (picture->width <= 0 || picture->height <= 0 ||
            picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height)
            __builtin_trap();
        // And through the scaler, to a small size taken from the input.
        const int w = 1 + data[size - 1] % 48, h = 1 + data[size - 2] % 48;
        const auto scaled = plat::scale(*picture, w, h);
        if (scaled.pixels.size() != static_cast<std::size_t>(w) * h) __builtin_trap();
    }
    constexpr std::size_t limit = 1 << 16;
    if (const auto raw = plat::zlib_decompress(std::span(data, size), limit); raw && raw->size() > limit)
        __builtin_trap();
    return 0;
}
