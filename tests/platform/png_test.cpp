// PNG decoding: every pixel format against reference pixels, and malformed files.
#include "core.h"
#include "png.h"
#include "scale.h"

#include "graphics.h"
#include "png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string data_dir = QIRN_TEST_DATA;

struct FormatCase {
    const char* name;
    int tolerance;  // 16-bit samples: the reference rounds, we keep the high byte
    int width = 37, height = 23;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class PngFormats : public testing::TestWithParam<FormatCase> {};

// Each small fixture holds the same 37 x 23 picture in another pixel format; the large one has
// matches reaching back across the whole 32 KiB window. <name>.rgb holds the reference pixels
// (8-bit RGB, as another decoder produced them).
TEST_P(PngFormats, DecodesToReferencePixels)
{
    const auto& c = GetParam();
    const auto file = read_file(data_dir + "/" + c.name + ".png");
    const auto reference = read_file(data_dir + "/" + c.name + ".rgb");
    ASSERT_FALSE(file.empty());

    const auto picture = plat::decode_png(file);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, c.width);
    ASSERT_EQ(picture->height, c.height);
    ASSERT_EQ(reference.size(), picture->pixels.size() * 3);
    int mismatches = 0;
    for (std::size_t i = 0; i < picture->pixels.size(); ++i) {
        const std::uint32_t p = picture->pixels[i];
        const int got[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(got[ch] - reference[i * 3 + ch]) > c.tolerance) ++mismatches;
        EXPECT_EQ(p >> 24, 0u) << "alpha must not leak into the pixel";
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, PngFormats,
                         testing::Values(FormatCase{"rgb8", 0}, FormatCase{"rgba8", 0},
                                         FormatCase{"rgb16", 1}, FormatCase{"rgb8_adam7", 0},
                                         FormatCase{"palette4", 0}, FormatCase{"grey8", 0},
                                         FormatCase{"grey2", 0}, FormatCase{"grey1", 0},
                                         FormatCase{"greyalpha8", 0}, FormatCase{"grey16_adam7", 1},
                                         FormatCase{"large_rgb8", 0, 200, 150}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rewrites the CRC of the chunk starting at `at` (its length field) after an edit.
void fix_crc(std::vector<std::uint8_t>& png, std::size_t at)
{
    const std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    const std::uint32_t crc = plat::crc32(std::span(png).subspan(at + 4, length + 4));
    for (int k = 0; k < 4; ++k)
        png[at + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
}

void set_be32(std::vector<std::uint8_t>& png, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        png[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

TEST(PngMalformed, EveryTruncationIsRejected)
{
    const auto file = read_file(data_dir + "/rgb8.png");
    ASSERT_TRUE(plat::decode_png(file));
    for (std::size_t n = 0; n < file.size(); ++n) {
        EXPECT_FALSE(plat::decode_png(std::span(file).first(n))) << "cut at " << n;
        EXPECT_FALSE(plat::png_size(std::span(file).first(n))) << "cut at " << n;
    }
}

TEST(PngMalformed, BrokenHeadersAndChunksAreRejected)
{
    const auto good = read_file(data_dir + "/rgb8.png");
    // IHDR: length at 8, type at 12, width at 16, height at 20, depth 24, colour 25, interlace 28.
    struct Edit {
        const char* what;
        void (*apply)(std::vector<std::uint8_t>&);
        bool found_by_check = true;  // png_size (no decoding) rejects it too
    };
    // clang-format off
    const Edit edits[] = {
        {"bad signature", [](auto& p) { p[1] = 'Q'; }},
        {"bad CRC in IDAT", [](auto& p) { p[p.size() - 20] ^= 0x40; }},
        {"huge dimensions", [](auto& p) { set_be32(p, 16, 100000); set_be32(p, 20, 100000); fix_crc(p, 8); }},
        {"too many pixels", [](auto& p) { set_be32(p, 16, 16384); set_be32(p, 20, 16384); fix_crc(p, 8); }},
        {"zero width", [](auto& p) { set_be32(p, 16, 0); fix_crc(p, 8); }},
        {"width beyond the data", [](auto& p) { set_be32(p, 16, 38); fix_crc(p, 8); }, false},
        {"bad bit depth", [](auto& p) { p[24] = 7; fix_crc(p, 8); }},
        {"bad colour type", [](auto& p) { p[25] = 5; fix_crc(p, 8); }},
        {"bad interlace", [](auto& p) { p[28] = 2; fix_crc(p, 8); }},
        {"unknown critical chunk", [](auto& p) { p[12] = 'X'; fix_crc(p, 8); }},
        {"chunk length past the end", [](auto& p) { set_be32(p, 8, 0x7FFFFFF0); }},
    };
    // clang-format on
    for (const auto& e : edits) {
        auto png = good;
        e.apply(png);
        EXPECT_FALSE(plat::decode_png(png)) << e.what;
        if (e.found_by_check) EXPECT_FALSE(plat::png_size(png)) << e.what;
    }
    const auto size = plat::png_size(good);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 37);
    EXPECT_EQ(size->height, 23);
}

TEST(PngMalformed, PaletteIndexBeyondThePaletteIsRejected)
{
    // A 1 x 1 palette picture with one colour whose only pixel uses index 1.
    std::vector<std::uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    auto chunk = [&](const char* type, std::vector<std::uint8_t> body) {
        const std::size_t at = png.size();
        png.insert(png.end(), 4, 0);
        set_be32(png, at, static_cast<std::uint32_t>(body.size()));
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), body.begin(), body.end());
        png.insert(png.end(), 4, 0);
        fix_crc(png, at);
    };
    chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0});
    chunk("PLTE", {255, 0, 0});
    // zlib, stored block: filter 0, index 1; Adler-32 of {0, 1} is 0x00030002.
    chunk("IDAT", {0x78, 0x01, 1, 2, 0, 0xFD, 0xFF, 0, 1, 0x00, 0x03, 0x00, 0x02});
    chunk("IEND", {});
    EXPECT_FALSE(plat::decode_png(png));

    // Index 0 makes it a good picture ...
    const std::size_t idat = png.size() - 12 - 25;  // IEND is 12 bytes, IDAT 12 + 13
    png[idat + 8 + 8] = 0;
    png[idat + 8 + 10] = 0x02;  // Adler-32 of {0, 0} is 0x00020001
    png[idat + 8 + 12] = 0x01;
    fix_crc(png, idat);
    const auto red = plat::decode_png(png);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->pixels.at(0), 0xFF0000u);
    // ... and a wrong Adler-32 breaks it again.
    png[idat + 8 + 12] ^= 1;
    fix_crc(png, idat);
    EXPECT_FALSE(plat::decode_png(png)) << "the zlib checksum must be checked";
}

TEST(Inflate, RejectsMalformedStreams)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stream;
    };
    const Case cases[] = {
        {"not deflate", {0x79, 0x01, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1}},
        {"header check", {0x78, 0x02, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1}},
        {"stored length mismatch", {0x78, 0x01, 1, 1, 0, 0xFF, 0xFF, 'a', 0, 0x62, 0, 0x62}},
        {"reserved block type", {0x78, 0x01, 0x07, 0, 0, 0, 1}},
        // Fixed Huffman: a length/distance pair at the very start reaches before the output.
        {"distance too far", {0x78, 0x01, 0x03, 0x02, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(plat::zlib_decompress(c.stream, 1 << 20)) << c.what;
}

TEST(Inflate, EmptyAndLimitedStreams)
{
    // An empty stored block, then a stored block holding "ab".
    const std::vector<std::uint8_t> stream = {0x78, 0x01, 0x00, 0,   0,   0xFF, 0xFF, 0x01, 2,
                                              0,    0xFD, 0xFF, 'a', 'b', 0x01, 0x26, 0x00, 0xC4};
    // Adler-32 of "ab": a = 1 + 97 + 98 = 196, b = 98 + 196 = 294 -> 0x012600C4.
    const auto out = plat::zlib_decompress(stream, 16);
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out->begin(), out->end()), "ab");
    EXPECT_FALSE(plat::zlib_decompress(stream, 1)) << "more output than allowed";
    const std::vector<std::uint8_t> empty = {0x78, 0x01, 0x01, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1};
    const auto nothing = plat::zlib_decompress(empty, 16);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->empty());
}

TEST(Inflate, StoredBlocksRoundTrip)
{
    std::vector<std::uint32_t> pixels(300 * 300);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    const auto png = testsupport::encode_png(pixels.data(), 300, 300);  // several stored blocks
    const auto picture = plat::decode_png(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels, pixels);
}

TEST(LoadImage, FailedLoadsLeaveThePictureUnchanged)
{
    IMAGE img(2, 2);
    img.data()[0] = 0x123456;
    const std::string dir = testing::TempDir();
    const std::string truncated = dir + "/truncated.png";
    auto bytes = read_file(data_dir + "/rgb8.png");
    bytes.resize(bytes.size() / 2);
    {
        std::ofstream(truncated, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const std::string& path : {truncated, dir + "/missing.png", dir}) {
        loadimage(&img, path.c_str(), 15, 15);
        EXPECT_EQ(img.getwidth(), 2) << path;
        EXPECT_EQ(img.data()[0], 0x123456u) << path;
    }
}

// A file is read whole whatever size it reports: around the sizes where the reading steps change,
// and from a pipe, which reports none.
TEST(ReadFile, WholeFileWhateverSizeItReports)
{
    auto bytes_of = [](std::size_t n) {
        std::vector<std::uint8_t> b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        return b;
    };
    auto write = [](const std::string& path, const std::vector<std::uint8_t>& b) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    const std::string dir = testing::TempDir();
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1746}, std::size_t{65535},
                                std::size_t{65536}, std::size_t{65537}, std::size_t{300001}}) {
        const auto expected = bytes_of(n);
        const std::string path = dir + "/read_" + std::to_string(n);
        write(path, expected);
        const auto got = plat::read_file(path);
        ASSERT_TRUE(got) << n;
        EXPECT_EQ(*got, expected) << n;
        if (n > 0) EXPECT_LE(got->capacity(), n + 1) << "read into a larger buffer than the file";
        std::remove(path.c_str());
    }

    const std::string fifo = dir + "/read_fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto expected = bytes_of(150000);
    std::thread writer([&] { write(fifo, expected); });
    const auto got = plat::read_file(fifo);
    writer.join();
    std::remove(fifo.c_str());
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, expected);
}

// A picture is decoded when first drawn, from the bytes read at load: the game loads its about
// picture from a file that it removes at once, and draws it much later.
TEST(LoadImage, DecodesLaterWhatWasReadAtLoad)
{
    const auto bytes = read_file(data_dir + "/rgb8.png");
    const auto expected = plat::scale(*plat::decode_png(bytes), 15, 9);
    const std::string path = testing::TempDir() + "/later.png";
    auto write = [&](const std::vector<std::uint8_t>& b) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    write(bytes);

    IMAGE from_file, from_memory;
    loadimage(&from_file, path.c_str(), 15, 9);
    std::remove(path.c_str());
    std::vector<std::uint8_t> buffer = bytes;
    loadimage(&from_memory, buffer.data(), buffer.size(), 15, 9);
    std::fill(buffer.begin(), buffer.end(), 0);  // the caller's buffer may go away
    IMAGE copy = from_file;                      // copied before its first decode

    for (const IMAGE* img : std::initializer_list<const IMAGE*>{&from_file, &from_memory, &copy}) {
        ASSERT_EQ(img->getwidth(), 15);
        ASSERT_EQ(img->getheight(), 9);
        EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), img->data()));
    }
}

// A picture can be scaled in parts (bands of rows, with other work between them, as a loaded
// picture is when first drawn): the parts make exactly the pixels of the picture scaled whole,
// growing and shrinking, in bands that split the filter's rows anywhere.
TEST(Scale, InPartsAsAWhole)
{
    const auto bytes = read_file(data_dir + "/rgb8.png");
    const auto picture = *plat::decode_png(bytes);  // 37 x 23
    struct Case {
        int width, height, band;
    };
    for (const Case c : {Case{50, 150, 64}, Case{50, 150, 7}, Case{900, 70, 64}, Case{15, 9, 4},
                         Case{30, 11, 1}, Case{37, 23, 5}}) {
        const auto whole = plat::scale(picture, c.width, c.height);
        std::vector<std::uint32_t> parts(whole.pixels.size(), 0xDEADBEEF);
        for (int top = 0; top < c.height; top += c.band)
            plat::scale_rows(picture, c.width, c.height, top, top + c.band, parts.data());
        EXPECT_EQ(parts, whole.pixels) << c.width << " x " << c.height << " in bands of " << c.band;

        // The same through a loaded picture, decoded when first read.
        IMAGE img;
        loadimage(&img, bytes.data(), bytes.size(), c.width, c.height);
        EXPECT_TRUE(std::equal(whole.pixels.begin(), whole.pixels.end(), img.data()))
            << c.width << " x " << c.height << " loaded";
    }
}

TEST(LoadImage, ResizeOrAFailedLoadAfterALoad)
{
    const auto bytes = read_file(data_dir + "/rgb8.png");
    IMAGE img;
    loadimage(&img, bytes.data(), bytes.size(), 15, 9);
    img.resize(4, 4);  // drops the picture not yet decoded
    ASSERT_EQ(img.getwidth(), 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(img.data()[i], 0u);

    // A second, failed load keeps the first picture, still to be decoded.
    loadimage(&img, bytes.data(), bytes.size(), 15, 9);
    loadimage(&img, bytes.data(), bytes.size() - 1, 30, 30);
    EXPECT_EQ(img.getwidth(), 15);
    const auto expected = plat::scale(*plat::decode_png(bytes), 15, 9);
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), img.data()));
}

// A file whose chunks, checksums and header pass the check at load but whose pixel data does not
// decode becomes a black picture of the asked size.
TEST(LoadImage, DataThatFailsOnlyToDecodeShowsBlack)
{
    auto bytes = read_file(data_dir + "/rgb8.png");
    set_be32(bytes, 16, 38);  // one column more than the data holds
    fix_crc(bytes, 8);
    IMAGE img(2, 2);
    loadimage(&img, bytes.data(), bytes.size(), 6, 5);
    ASSERT_EQ(img.getwidth(), 6);
    ASSERT_EQ(img.getheight(), 5);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(img.data()[i], 0u);
}

TEST(LoadImage, ReadsANonAsciiPathAndScales)
{
    const std::string path = testing::TempDir() + "/bild-ÄÖ-图.png";
    const auto bytes = read_file(data_dir + "/rgb8.png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    IMAGE img;
    loadimage(&img, path.c_str(), 15, 9);
    EXPECT_EQ(img.getwidth(), 15);
    EXPECT_EQ(img.getheight(), 9);
    loadimage(&img, path.c_str(), 0, 0);  // 0: the file's own size
    EXPECT_EQ(img.getwidth(), 37);
    EXPECT_EQ(img.getheight(), 23);
    std::remove(path.c_str());
}

}  // namespace
