/*
 * Turns the bytes of an icon file into a list of complete PNG files. The directory is walked entry
 * by entry, and each entry's bytes go first to the PNG reader, which copies them, and then to the
 * bitmap reader, which turns the pixels into top-down RGBA and has them encoded. The encoder
 * builds its chunks from big-endian numbers, a CRC and an uncompressed zlib stream. Nothing is
 * shared between calls; an entry that cannot be read yields no image.
 */
#include "icon_file.h"

#include <array>
#include <cstring>

namespace qirn_icons {

namespace {

constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int max_side = 1024;

// The byte readers check no bounds: the caller must have made sure that the bytes from `at` on
// exist.
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at)
{
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Passing an earlier result as `crc` continues it over more data, because the inversion at the end
// is undone by the one at the start.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        // Bit by bit, lowest first: 0 - (crc & 1) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data)
{
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so its range starts after the
    // length just written.
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(std::span(out).subspan(start)));
}

// A zlib stream of stored (uncompressed) blocks: the icons are small, and this needs no library.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty data still gives the one final block that a stream
    // needs.
    do {
        // A stored block's length has 16 bits: 70000 bytes become a block of 65535 and a last one
        // of 4465.
        std::size_t n = std::min<std::size_t>(data.size() - at, 65535);
        bool last = at + n == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        // The length is followed by its complement, both low byte first, unlike the checksum at
        // the end.
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < data.size());
    // Adler-32: the remainders keep both sums below 65536, so they fit side by side in the 32 bits
    // written.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(out, (b << 16) | a);
    return out;
}

// A bitmap entry: BITMAPINFOHEADER, bottom-up rows of 32-bit BGRA or 24-bit BGR pixels, then the
// 1-bit transparency mask (used only when the pixels carry no alpha).
std::optional<IconImage> read_bitmap(std::span<const std::uint8_t> d)
{
    if (d.size() < 40 || le32(d, 0) < 40)
        return std::nullopt;
    // Read as signed, so that a size with its top bit set turns negative and is refused below.
    std::int32_t width = static_cast<std::int32_t>(le32(d, 4));
    // The stored height counts the picture and its mask together: 64 for an icon 32 pixels high.
    // An odd value is therefore refused.
    std::int32_t height2 = static_cast<std::int32_t>(le32(d, 8));
    std::uint32_t bits = le16(d, 14);
    std::uint32_t compression = le32(d, 16);
    if (width <= 0 || width > max_side || height2 <= 0 || height2 % 2 != 0 || height2 / 2 > max_side)
        return std::nullopt;
    if ((bits != 32 && bits != 24) || compression != 0)
        return std::nullopt;
    const int height = height2 / 2;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    // Rows are padded to four bytes: 17 pixels of 24 bits take 51 bytes, stored as 52. The mask's
    // rows are padded likewise, so 33 pixels take 8 bytes.
    const std::size_t stride = (w * bits / 8 + 3) / 4 * 4;
    const std::size_t mask_stride = (w + 31) / 32 * 4;
    const std::size_t pixels_at = le32(d, 0);
    // Dividing instead of multiplying keeps the test free of overflow. Passing it also means
    // mask_at is at most d.size(), so the subtraction for has_mask cannot wrap.
    if (pixels_at > d.size() || (d.size() - pixels_at) / stride < h)
        return std::nullopt;
    const std::size_t mask_at = pixels_at + stride * h;
    const bool has_mask = d.size() - mask_at >= mask_stride * h;
    // The 24-bit pixels take their alpha from the mask alone; 32-bit ones never read it and may
    // come without.
    if (bits == 24 && !has_mask)
        return std::nullopt;

    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t y = 0; y < h; ++y) {
        // The last stored row is the top of the picture, so y = 0 reads row h - 1.
        const std::size_t src_row = pixels_at + (h - 1 - y) * stride;
        const std::size_t mask_row = mask_at + (h - 1 - y) * mask_stride;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t s = src_row + x * bits / 8;
            std::uint8_t* px = &rgba[(y * w + x) * 4];
            px[0] = d[s + 2];
            px[1] = d[s + 1];
            px[2] = d[s];
            if (bits == 32) {
                px[3] = d[s + 3];
            } else {
                // The leftmost pixel is the highest bit of its mask byte: x = 10 is bit 5 of the
                // second byte.
                const bool transparent = (d[mask_row + x / 8] >> (7 - x % 8)) & 1;
                px[3] = transparent ? 0 : 255;
            }
        }
    }
    return IconImage{width, height, encode_png_rgba(width, height, rgba)};
}

// The 33 bytes needed are the signature (8), the chunk's length and type (4 each), its data (13)
// and its CRC (4); this puts the width at 16 and the height at 20.
std::optional<IconImage> read_png_entry(std::span<const std::uint8_t> d)
{
    // Signature, then the IHDR chunk with the size.
    if (d.size() < 33 || !std::equal(png_signature.begin(), png_signature.end(), d.begin()) ||
        std::memcmp(d.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    std::uint32_t width = be32(d, 16), height = be32(d, 20);
    if (width == 0 || height == 0 || width > max_side || height > max_side)
        return std::nullopt;
    return IconImage{static_cast<int>(width), static_cast<int>(height), {d.begin(), d.end()}};
}

}  // namespace

// `rgba` must hold at least width * height * 4 bytes; the size is not checked here.
std::vector<std::uint8_t> encode_png_rgba(int width, int height, std::span<const std::uint8_t> rgba)
{
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> raw;
    // Each row gains one filter byte: a 2 x 2 picture gives 2 * 9 = 18 bytes.
    raw.reserve((row + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        auto first = rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y));
        raw.insert(raw.end(), first, first + static_cast<std::ptrdiff_t>(row));
    }
    std::vector<std::uint8_t> out(png_signature.begin(), png_signature.end());
    std::vector<std::uint8_t> header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

std::vector<IconImage> read_icon(std::span<const std::uint8_t> file)
{
    std::vector<IconImage> images;
    if (file.size() < 6 || le16(file, 0) != 0 || le16(file, 2) != 1)
        return images;
    const std::size_t count = le16(file, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        // The table is cut off here, so all later entries would lie outside too; a bad data range
        // below costs only its own entry.
        if (entry + 16 > file.size())
            break;
        const std::size_t size = le32(file, entry + 8);
        const std::size_t offset = le32(file, entry + 12);
        // The offset is tested first, so the subtraction cannot wrap, and no sum of the two is
        // formed that could overflow.
        if (offset > file.size() || size > file.size() - offset)
            continue;
        auto data = file.subspan(offset, size);
        auto image = read_png_entry(data);
        if (!image)
            image = read_bitmap(data);
        if (image)
            images.push_back(std::move(*image));
    }
    return images;
}

}  // namespace qirn_icons
