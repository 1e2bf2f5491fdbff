/*
 * Packs square RGBA pictures into one icon file held in memory. encode_ico checks and encodes
 * every image first, because the directory written next must state each blob's size and offset.
 * The blobs then follow in directory order. Multi-byte fields go through put_u16 and put_u32,
 * which append the low byte first.
 */
#include "ico.h"

#include <stdexcept>

#include "png.h"

namespace art {

namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put_u16(out, v & 0xffff);
    put_u16(out, v >> 16);
}

// Device-independent bitmap as icons store it: header with doubled height, BGRA rows
// bottom-up, then the 1-bit AND mask (set where the pixel is fully transparent).
std::vector<std::uint8_t> encode_dib(const Image8& img)
{
    const int n = img.width;
    std::vector<std::uint8_t> out;
    put_u32(out, 40);
    put_u32(out, static_cast<std::uint32_t>(n));
    put_u32(out, static_cast<std::uint32_t>(2 * n));
    put_u16(out, 1);   // planes
    put_u16(out, 32);  // bits per pixel
    put_u32(out, 0);   // no compression
    // Mask rows are padded to whole 32-bit words: n = 48 gives (79 / 32) * 4 = 8 bytes, though 6
    // would hold the bits.
    const std::size_t mask_stride = ((static_cast<std::size_t>(n) + 31) / 32) * 4;
    // Counts colour rows and mask together: n = 16 gives 1024 + 4 * 16 = 1088.
    put_u32(out, static_cast<std::uint32_t>(n * n * 4 + mask_stride * n));
    for (int i = 0; i < 4; ++i)
        put_u32(out, 0);  // resolution and palette counts
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * n + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    for (int y = n - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(mask_stride, 0);
        // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < n; ++x)
            if (img.pixels[(static_cast<std::size_t>(y) * n + x) * 4 + 3] == 0)
                row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> encode_ico(const std::vector<Image8>& images)
{
    std::vector<std::vector<std::uint8_t>> blobs;
    for (const Image8& img : images) {
        // encode_dib relies on this check, as it uses the width for both sides and reads four
        // bytes per pixel.
        if (img.channels != 4 || img.width != img.height || img.width < 1 || img.width > 256)
            throw std::invalid_argument("encode_ico: icon images are square RGBA up to 256 px");
        blobs.push_back(img.width == 256 ? encode_png(img) : encode_dib(img));
    }
    std::vector<std::uint8_t> out;
    put_u16(out, 0);  // reserved
    put_u16(out, 1);  // icon
    put_u16(out, static_cast<std::uint32_t>(images.size()));
    // Data starts after the 6-byte header and one 16-byte entry per image, so two images put the
    // first blob at 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int n = images[i].width;
        out.push_back(static_cast<std::uint8_t>(n == 256 ? 0 : n));  // 0 means 256
        out.push_back(static_cast<std::uint8_t>(n == 256 ? 0 : n));
        out.push_back(0);  // no palette
        out.push_back(0);
        put_u16(out, 1);   // planes
        put_u16(out, 32);  // bits per pixel
        put_u32(out, static_cast<std::uint32_t>(blobs[i].size()));
        put_u32(out, offset);
        offset += static_cast<std::uint32_t>(blobs[i].size());
    }
    // Must keep the order of the loop above, or the stored offsets would point at the wrong blobs.
    for (const auto& b : blobs)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace art
