// Icon files turned into PNG pictures for the desktop's icon theme.
#include "icon_file.h"
#include "png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

using qirn_icons::read_icon;

namespace {

using Bytes = std::vector<std::uint8_t>;

void le16(Bytes& b, std::uint32_t v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); }
void le32(Bytes& b, std::uint32_t v) { le16(b, v & 0xFFFF); le16(b, v >> 16); }

// A bitmap entry of w x h pixels: `bgra` rows bottom-up as stored in the file (4 bytes per pixel
// for 32 bits, 3 for 24), followed by the transparency mask rows `mask` (bottom-up).
Bytes bitmap(int w, int h, int bits, const Bytes& pixel_rows, const Bytes& mask)
{
    Bytes b;
    le32(b, 40); le32(b, w); le32(b, 2 * h); le16(b, 1); le16(b, bits); le32(b, 0);
    le32(b, 0); le32(b, 0); le32(b, 0); le32(b, 0); le32(b, 0);
    b.insert(b.end(), pixel_rows.begin(), pixel_rows.end());
    b.insert(b.end(), mask.begin(), mask.end());
    return b;
}

// An icon file holding the given entries; `sizes` are the sizes written into the directory.
Bytes icon_file(const std::vector<Bytes>& entries, std::optional<std::uint32_t> forged_size = {})
{
    Bytes b;
    le16(b, 0); le16(b, 1); le16(b, static_cast<std::uint32_t>(entries.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const Bytes& e : entries) {
        b.insert(b.end(), {2, 2, 0, 0});
        le16(b, 1); le16(b, 32);
        le32(b, forged_size.value_or(static_cast<std::uint32_t>(e.size())));
        le32(b, offset);
        offset += static_cast<std::uint32_t>(e.size());
    }
    for (const Bytes& e : entries)
        b.insert(b.end(), e.begin(), e.end());
    return b;
}

// The RGBA bytes inside a PNG written by encode_png_rgba (filter bytes removed).
Bytes rgba_of(const Bytes& png, int w, int h)
{
    // signature 8, IHDR 25, then IDAT: length, type, data.
    const std::size_t at = 8 + 25;
    std::uint32_t n = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    auto raw = plat::zlib_decompress(std::span(png).subspan(at + 8, n), 1 << 20);
    EXPECT_TRUE(raw.has_value());
    Bytes out;
    if (!raw) return out;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    EXPECT_EQ(raw->size(), (row + 1) * h);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ((*raw)[y * (row + 1)], 0);
        out.insert(out.end(), raw->begin() + y * (row + 1) + 1, raw->begin() + (y + 1) * (row + 1));
    }
    return out;
}

// 2 x 2 pixels, stored bottom-up: the file's first row is the picture's bottom row.
const Bytes rows32 = {
    // bottom row: blue opaque, half-transparent white
    0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x80,
    // top row: red opaque, green transparent
    0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00,
};
const Bytes mask2 = {0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

TEST(IconFile, ThirtyTwoBitBitmapBecomesTopDownRgba)
{
    const auto images = read_icon(icon_file({bitmap(2, 2, 32, rows32, mask2)}));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 2);
    EXPECT_EQ(images[0].height, 2);
    const Bytes want = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0,  0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
    EXPECT_EQ(rgba_of(images[0].png, 2, 2), want);
    // The file is a PNG that the program's own decoder reads (checksums included).
    auto decoded = plat::decode_png(images[0].png);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->pixels[0], 0xFF0000u);
    EXPECT_EQ(decoded->pixels[2], 0x0000FFu);
}

TEST(IconFile, TwentyFourBitBitmapTakesTransparencyFromItsMask)
{
    // Rows padded to 4 bytes: 2 pixels of 3 bytes + 2 padding bytes.
    const Bytes rows24 = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0,
                          0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0, 0};
    // Mask rows of 4 bytes, bottom-up; a set bit is transparent: bottom-right, top-left.
    const Bytes mask = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
    const auto images = read_icon(icon_file({bitmap(2, 2, 24, rows24, mask)}));
    ASSERT_EQ(images.size(), 1u);
    const Bytes want = {0x90, 0x80, 0x70, 0x00, 0xC0, 0xB0, 0xA0, 0xFF,
                        0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0x00};
    EXPECT_EQ(rgba_of(images[0].png, 2, 2), want);
}

TEST(IconFile, PngEntryIsPassedOnUnchanged)
{
    const Bytes png = qirn_icons::encode_png_rgba(3, 5, Bytes(3 * 5 * 4, 0x7F));
    const auto images = read_icon(icon_file({png, bitmap(2, 2, 32, rows32, mask2)}));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].png, png);
    EXPECT_EQ(images[0].width, 3);
    EXPECT_EQ(images[0].height, 5);
    EXPECT_EQ(images[1].width, 2);
}

TEST(IconFile, DamagedFilesGiveNoPictureAndNoCrash)
{
    const Bytes good = icon_file({bitmap(2, 2, 32, rows32, mask2)});
    Bytes truncated(good.begin(), good.end() - 20);
    Bytes forged_offset = good;
    forged_offset[18] = 0xFF;  forged_offset[19] = 0xFF;  forged_offset[20] = 0xFF;  forged_offset[21] = 0x7F;
    Bytes huge = icon_file({bitmap(1 << 20, 2, 32, rows32, mask2)});
    Bytes cursor = good;
    cursor[2] = 2;  // a cursor file, not an icon

    struct Case { const char* what; Bytes file; };
    const Case cases[] = {
        {"empty", {}},
        {"header only", Bytes(good.begin(), good.begin() + 6)},
        {"truncated file", truncated},
        {"short pixel data", icon_file({bitmap(2, 2, 32, Bytes(rows32.begin(), rows32.begin() + 8), {})})},
        {"entry beyond the file", forged_offset},
        {"size beyond the file", icon_file({bitmap(2, 2, 32, rows32, mask2)}, 0xFFFFFFF0u)},
        {"forged width", huge},
        {"8-bit bitmap", icon_file({bitmap(2, 2, 8, rows32, mask2)})},
        {"cursor", cursor},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(read_icon(c.file).empty()) << c.what;
}
