// PNG decoding and the inflate it needs, written for this program (no zlib on every target).
//
// The decoder is bounds-checked throughout and never trusts a length, size or code from the
// file: any malformed input gives an empty result instead of a crash or a partial picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plat {

// A decoded picture: pixels 0x00RRGGBB (alpha dropped: the game draws without transparency),
// row-major, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Makes `pixels` `count` black pixels. Growing by value-initialisation is one block fill;
// assigning a value is a store per pixel wherever the compiler does not see the value.
inline void set_black(std::vector<std::uint32_t>& pixels, std::size_t count)
{
    pixels.clear();
    pixels.resize(count);
}

// Largest picture the decoder accepts (each side, and in total), so that a forged header cannot
// make it allocate gigabytes.
inline constexpr std::uint32_t max_png_side = 16384;
inline constexpr std::uint64_t max_png_pixels = std::uint64_t{1} << 26;

// Decodes a whole zlib stream (RFC 1950/1951) into at most `limit` bytes. Returns nothing when the
// stream is malformed, fails its checksum, or would produce more than `limit` bytes.
std::optional<std::vector<std::uint8_t>> zlib_decompress(std::span<const std::uint8_t> data,
                                                         std::size_t limit);

// Decodes a PNG file held in memory: colour types grey, RGB, palette, grey+alpha and RGBA, bit
// depths 1 to 16, plain or Adam7 interlaced. Chunk CRCs and the zlib checksum are verified.
std::optional<Picture> decode_png(std::span<const std::uint8_t> file);

// A PNG file's picture size once the file passes every check that needs no decoding: the
// signature, each chunk's length and CRC, a sound header, the chunks the colour type needs and
// the end chunk. decode_png makes the same checks and then decodes.
struct PngSize {
    int width = 0;
    int height = 0;
};
std::optional<PngSize> png_size(std::span<const std::uint8_t> file);

// CRC-32 as used by PNG chunks and Adler-32 as used by zlib streams.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

}  // namespace plat
