// The committed pictures and icons: file structure as the game and the installer need it,
// and the properties that make them read well at the size the game shows them.
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "font_data.h"
#include "image_reader.h"
#include "png.h"

namespace {

using namespace art_test;

// Takes a path below payload/ with forward slashes, such as "res/about.png", and sets the
// compiled-in QIRN_SOURCE_DIR before it; the case tables below therefore hold short relative
// names.
std::string payload(const std::string& rel) { return std::string(QIRN_SOURCE_DIR) + "/payload/" + rel; }

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test, and
// the names within a suite must differ. "role/role-on.png" becomes "role_role_on_png"; two files
// that differ only in punctuation would end up with the same name.
std::string test_name(std::string file)
{
    // The cast matters: isalnum is undefined for a negative value, which a plain char can hold for
    // bytes above 127.
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return file;
}

// Does not report a failure itself. Each test asserts that the returned error is empty before it
// looks at the pixels.
Png load_png(const std::string& rel) { return parse_png(read_file(payload(rel))); }

// ---------------------------------------------------------------------------------------
// PNG files

struct PngCase {
    const char* file;
    std::uint32_t size;  // square
    int colour_type;     // 2 RGB, 3 palette, 6 RGBA
};

// clang-format off
const PngCase png_cases[] = {
    {"other_image/bg.png", 180, 3},        {"other_image/road/r_g.png", 679, 3},
    {"other_image/road/r_s.png", 679, 3},  {"other_image/wait/wait1.png", 601, 2},
    {"other_image/wait/wait2.png", 601, 2}, {"other_image/wait/wait3.png", 601, 2},
    {"other_image/wait/wait4.png", 601, 2}, {"role/role-left.png", 64, 6},
    {"role/role-on.png", 64, 6},           {"role/role-under.png", 64, 6},
    {"role/role-right.png", 64, 6},        {"other_image/fif.png", 679, 2},
    {"res/about.png", 679, 2},
};
// clang-format on

// The colour chunks must precede the image data to take effect.
void expect_colour_chunks(const Png& p)
{
    // The chunk names are compared by position in the list, so the first IDAT marks the start of
    // the image data.
    const auto idat = std::find(p.chunks.begin(), p.chunks.end(), "IDAT");
    // In a helper, ASSERT leaves only the helper: the calling test is marked as failed but goes on
    // with its next line.
    ASSERT_NE(idat, p.chunks.end()) << "no IDAT";
    for (const char* name : {"gAMA", "sRGB", "pHYs"}) {
        const auto it = std::find(p.chunks.begin(), p.chunks.end(), name);
        EXPECT_NE(it, p.chunks.end()) << name << " missing";
        // A missing chunk leaves `it` at the end, which is past IDAT, so it fails both checks.
        // With the order gAMA, IDAT, sRGB the first passes and sRGB fails only here.
        EXPECT_LT(it, idat) << name << " after the image data";
    }
}

class PictureFile : public ::testing::TestWithParam<PngCase> {};

TEST_P(PictureFile, IsEightBitUninterlacedWithColourChunksAndDecodes)
{
    const PngCase& c = GetParam();
    const Png p = load_png(c.file);
    ASSERT_TRUE(p.error.empty()) << p.error;
    EXPECT_EQ(p.width, c.size);
    EXPECT_EQ(p.height, c.size);
    EXPECT_EQ(p.bit_depth, 8);
    EXPECT_EQ(p.colour_type, c.colour_type);
    EXPECT_EQ(p.interlace, 0);
    expect_colour_chunks(p);
    // The reader is expected to hand out palette pictures expanded to RGB, so types 2 and 3 both
    // have three bytes a pixel: 180 x 180 x 3 = 97,200 for bg.png. Type 6 keeps its alpha: 64 x 64
    // x 4 = 16,384.
    EXPECT_EQ(p.pixels.size(), std::size_t{c.size} * c.size * (c.colour_type == 6 ? 4 : 3));
}

// GoogleTest finds this through the namespace of its argument, so it has to stay beside PngCase.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const PngCase& c, std::ostream* os) { *os << c.file; }

INSTANTIATE_TEST_SUITE_P(Payload, PictureFile, ::testing::ValuesIn(png_cases),
                         [](const auto& info) { return test_name(info.param.file); });

// ---------------------------------------------------------------------------------------
// Icons

class IconFile : public ::testing::TestWithParam<const char*> {};

// The share of pixels with an alpha of exactly 255; a value of 254 does not count. The buffer must
// hold four bytes a pixel and `pixels` must not be 0, or the division has no result. The callers
// assert the buffer's size first.
double opaque_share(const std::uint8_t* rgba, std::size_t pixels)
{
    std::size_t opaque = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        opaque += rgba[i * 4 + 3] == 255;
    return static_cast<double>(opaque) / static_cast<double>(pixels);
}

TEST_P(IconFile, HoldsNineThirtyTwoBitImagesWithThe256OneAsPng)
{
    const Bytes data = read_file(payload(GetParam()));
    const Ico ico = parse_ico(data);
    ASSERT_TRUE(ico.error.empty()) << ico.error;
    EXPECT_EQ(ico.type, 1);
    // The order counts as well as the set: entry i of the icon's directory is compared with the
    // i-th size here.
    const std::array<int, 9> sizes{16, 24, 32, 48, 64, 72, 96, 128, 256};
    // Fatal because the loop below indexes the entries by this list's length.
    ASSERT_EQ(ico.entries.size(), sizes.size());

    // An icon file starts with a 6-byte header and a 16-byte directory entry for each image. With
    // nine images that is 6 + 16 * 9 = 150, the first byte where image data may begin.
    std::uint32_t end_of_previous = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(sizes[i]));
        const IcoEntry& e = ico.entries[i];
        const int n = sizes[i];
        // The directory has one byte for each side and stores 256 as 0, so the reader must already
        // have turned that 0 into 256 for this to hold.
        EXPECT_EQ(e.width, n);
        EXPECT_EQ(e.height, n);
        EXPECT_EQ(e.planes, 1);
        EXPECT_EQ(e.bit_count, 32);
        // Images have to be stored in the order of the directory. A gap between two of them
        // passes, an overlap does not.
        EXPECT_GE(e.offset, end_of_previous) << "images overlap";
        end_of_previous = e.offset + e.size;
        if (n == 256) {
            // The 256 image is stored as a complete PNG, the smaller ones as bitmaps, and each
            // form fills other fields of the entry. A wrong form therefore ends the test before
            // those fields are read.
            ASSERT_TRUE(e.is_png);
            ASSERT_TRUE(e.png.error.empty()) << e.png.error;
            EXPECT_EQ(e.png.width, 256u);
            EXPECT_EQ(e.png.height, 256u);
            EXPECT_EQ(e.png.bit_depth, 8);
            EXPECT_EQ(e.png.colour_type, 6);
            EXPECT_EQ(e.png.interlace, 0);
            expect_colour_chunks(e.png);
            ASSERT_EQ(e.png.pixels.size(), 256u * 256u * 4u);
            EXPECT_GT(opaque_share(e.png.pixels.data(), 256 * 256), 0.25);
        } else {
            ASSERT_FALSE(e.is_png);
            EXPECT_EQ(e.dib_width, n);
            // The height in the bitmap's header covers the colour rows and the transparency mask
            // of the same height, so the 48 pixel image says 96.
            EXPECT_EQ(e.dib_height, 2 * n) << "icon bitmaps store twice the height";
            EXPECT_EQ(e.dib_bit_count, 32);
            EXPECT_EQ(e.dib_compression, 0);
            // Fatal, since opaque_share below reads four bytes for each of the n * n pixels: 1,024
            // bytes for the 16 pixel image.
            ASSERT_EQ(e.rgba.size(), static_cast<std::size_t>(n) * n * 4) << "bitmap or mask size wrong";
            // An all-transparent alpha channel would show nothing on the desktop.
            EXPECT_GT(opaque_share(e.rgba.data(), static_cast<std::size_t>(n) * n), 0.25);
        }
    }
    // After the loop this is the end of the last image, so the file may carry no bytes behind it.
    EXPECT_EQ(end_of_previous, data.size());
}

INSTANTIATE_TEST_SUITE_P(Payload, IconFile,
                         ::testing::Values("Icon/logo.ico", "res/qirn.ico", "res/setup.ico"),
                         [](const auto& info) { return test_name(info.param); });

// ---------------------------------------------------------------------------------------
// The desktop theme's icons (game/linux/hicolor), installed as they are: PNG files at the
// theme's sizes with the pixels of the icon file's image of that size.

struct ThemeIcon {
    // The icon file whose images are the reference for the theme's PNG files; `context` and `name`
    // form the path of those files.
    const char* ico;  // below payload/
    const char* context;
    const char* name;
};

void PrintTo(const ThemeIcon& t, std::ostream* os) { *os << t.context << "/" << t.name; }

const ThemeIcon theme_icons[] = {
    {"res/qirn.ico", "apps", "qirn"},
    {"Icon/logo.ico", "mimetypes", "application-x-qirn-labyrinth"},
};
// Each size here needs an image of the same size in both icon files. The icon files also hold a 72
// pixel image, which the theme leaves out.
const std::array<int, 8> theme_sizes{16, 24, 32, 48, 64, 96, 128, 256};

std::string theme_dir() { return std::string(QIRN_SOURCE_DIR) + "/game/linux/hicolor"; }

// The path below theme_dir(): for the first icon at 16 it is "16x16/apps/qirn.png". The folder
// test compares these strings with the paths it finds, so the separator must stay a forward slash.
std::string theme_rel(const ThemeIcon& t, int n)
{
    return std::to_string(n) + "x" + std::to_string(n) + "/" + t.context + "/" + t.name + ".png";
}

class ThemeIconFile : public ::testing::TestWithParam<ThemeIcon> {};

TEST_P(ThemeIconFile, IsAnRgbaPngOfEachSizeWithTheIconFilesPixels)
{
    const ThemeIcon& t = GetParam();
    const Ico ico = parse_ico(read_file(payload(t.ico)));
    ASSERT_TRUE(ico.error.empty()) << ico.error;
    for (const int n : theme_sizes) {
        const std::string rel = theme_rel(t, n);
        SCOPED_TRACE(rel);
        const Bytes data = read_file(theme_dir() + "/" + rel);
        const Png p = parse_png(data);
        ASSERT_TRUE(p.error.empty()) << p.error;
        EXPECT_EQ(p.width, static_cast<std::uint32_t>(n));
        EXPECT_EQ(p.height, static_cast<std::uint32_t>(n));
        EXPECT_EQ(p.bit_depth, 8);
        EXPECT_EQ(p.colour_type, 6);
        EXPECT_EQ(p.interlace, 0);
        expect_colour_chunks(p);

        // Looked up by size and not by index: the icon files have 72 between 64 and 96, so the two
        // lists do not run in step.
        const auto entry = std::find_if(ico.entries.begin(), ico.entries.end(),
                                        [n](const IcoEntry& e) { return e.width == n && e.height == n; });
        ASSERT_NE(entry, ico.entries.end()) << "the icon file has no " << n << " px image";
        // Both forms are held as RGBA bytes in the same row order, so either can be compared
        // directly with the theme file's pixels.
        const Bytes& want = entry->is_png ? entry->png.pixels : entry->rgba;
        // Must come before the mismatch call, which takes its length from the first range alone
        // and would run past a shorter second one.
        ASSERT_EQ(p.pixels.size(), want.size());
        const auto diff = std::mismatch(p.pixels.begin(), p.pixels.end(), want.begin());
        // The index of the first differing byte divided by 4 gives the pixel, counted row by row.
        // Byte 70 of a 16 pixel image is in pixel 17, which is x 1, y 1.
        EXPECT_TRUE(diff.first == p.pixels.end())
            << "differs from the icon file at pixel " << (diff.first - p.pixels.begin()) / 4;

        // The program's own decoder, which checks every checksum, reads the same colours.
        const auto decoded = plat::decode_png(data);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->width, n);
        ASSERT_EQ(decoded->height, n);
        // Matches are counted and checked once, so a wrong picture gives one failure and not up to
        // 65,536. The decoder's words are 0x00RRGGBB: bytes 18, 52, 86 must read 0x123456. Alpha
        // has no place in them and is not compared here.
        std::size_t same = 0;
        for (std::size_t i = 0; i < decoded->pixels.size(); ++i) {
            const std::uint8_t* px = &p.pixels[i * 4];
            same +=
                decoded->pixels[i] == ((std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2]);
        }
        EXPECT_EQ(same, decoded->pixels.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Linux, ThemeIconFile, ::testing::ValuesIn(theme_icons),
                         [](const auto& info) { return test_name(info.param.name); });

// Nothing else lies in the theme folder: every file there is installed.
TEST(ThemeIcons, FolderHoldsTheThemeSizesOfBothIconsAndNothingElse)
{
    // Sets, because a directory walk has no fixed order. Two icons at eight sizes make 16 expected
    // paths, and a difference in either direction fails: a missing file as well as an extra one.
    std::set<std::string> want, found;
    for (const ThemeIcon& t : theme_icons)
        for (const int n : theme_sizes)
            want.insert(theme_rel(t, n));
    // Folders are passed over, as only files are listed in `want`. The generic form of the path
    // has forward slashes on Windows too, as theme_rel writes them.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(theme_dir()))
        if (!entry.is_directory())
            found.insert(std::filesystem::relative(entry.path(), theme_dir()).generic_string());
    EXPECT_EQ(found, want);
}

// ---------------------------------------------------------------------------------------
// What the board shows: tiles and figure at 15 x 15

using Rgb = std::array<double, 3>;

// Area-average (box filter) reduction of an opaque RGB picture to n x n.
std::vector<Rgb> shrink(const Png& p, int n)
{
    // Row by row: the result for column ox, row oy is at oy * n + ox.
    std::vector<Rgb> out(static_cast<std::size_t>(n) * n, Rgb{0, 0, 0});
    // One scale serves both directions, so the picture must be square. For a 679 pixel tile at 15
    // it is about 45.27 source pixels.
    const double scale = static_cast<double>(p.width) / n;
    for (int oy = 0; oy < n; ++oy)
        for (int ox = 0; ox < n; ++ox) {
            double weight = 0;
            Rgb sum{0, 0, 0};
            // The ranges take in source pixels that are only partly covered. The first output
            // column spans 0 to 45.27, so x runs from 0 to 45. The limit to the picture's size
            // keeps the last column, which ends at 679, from reading beyond it.
            for (int y = static_cast<int>(oy * scale);
                 y < std::min<int>(p.height, static_cast<int>((oy + 1) * scale) + 1); ++y)
                for (int x = static_cast<int>(ox * scale);
                     x < std::min<int>(p.width, static_cast<int>((ox + 1) * scale) + 1); ++x) {
                    // The length of the source pixel that lies within the output pixel. In the
                    // first output column, source columns 0 to 44 count 1 and column 45 counts
                    // about 0.27; the second output column takes the other 0.73.
                    const double wx = std::min(x + 1.0, (ox + 1) * scale) - std::max<double>(x, ox * scale);
                    const double wy = std::min(y + 1.0, (oy + 1) * scale) - std::max<double>(y, oy * scale);
                    // Where an output pixel ends exactly on a source pixel's border, the range
                    // includes one source pixel too many, with no overlap.
                    if (wx <= 0 || wy <= 0) continue;
                    for (int k = 0; k < 3; ++k)
                        sum[static_cast<std::size_t>(k)] += p.at(x, y)[k] * wx * wy;
                    weight += wx * wy;
                }
            // Dividing by the summed weight, about 2,049 for a tile, keeps an even area at its own
            // colour.
            for (int k = 0; k < 3; ++k)
                out[static_cast<std::size_t>(oy * n + ox)][static_cast<std::size_t>(k)] =
                    sum[static_cast<std::size_t>(k)] / weight;
        }
    return out;
}

class Tile : public ::testing::TestWithParam<const char*> {};

TEST_P(Tile, KeepsALightEdgeAtFifteenPixels)
{
    const Png p = load_png(GetParam());
    ASSERT_TRUE(p.error.empty()) << p.error;
    // The centre pixel, at 339, 339 for a 679 pixel tile, stands for the whole fill.
    const std::uint8_t* fill = p.at(static_cast<int>(p.width / 2), static_cast<int>(p.height / 2));
    const auto small = shrink(p, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            const Rgb& c = small[static_cast<std::size_t>(y * 15 + x)];
            const bool edge = x == 0 || y == 0 || x == 14 || y == 14;
            // The fill's rounded corners lighten the four pixels diagonally inside the edge.
            const bool inner_corner = (x == 1 || x == 13) && (y == 1 || y == 13);
            if (inner_corner) continue;
            // Each channel is checked by itself: an edge pixel needs all three at 235 or more, an
            // inner one all three within 12 of the fill.
            for (int k = 0; k < 3; ++k) {
                if (edge)
                    EXPECT_GE(c[static_cast<std::size_t>(k)], 235)
                        << "edge pixel " << x << "," << y << " not light";
                else
                    EXPECT_NEAR(c[static_cast<std::size_t>(k)], fill[k], 12)
                        << "inner pixel " << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Board, Tile,
                         ::testing::Values("other_image/road/r_g.png", "other_image/road/r_s.png"),
                         [](const auto& info) { return test_name(info.param); });

TEST(TileColours, PassageIsYellowGreenAndWallIsRed)
{
    const Png go = load_png("other_image/road/r_g.png"), stop = load_png("other_image/road/r_s.png");
    ASSERT_TRUE(go.error.empty() && stop.error.empty());
    // 339 is the middle of a 679 pixel tile; the bytes are red, green, blue.
    const std::uint8_t* g = go.at(339, 339);
    const std::uint8_t* r = stop.at(339, 339);
    EXPECT_GT(g[1], g[2] + 80);  // green well above blue
    EXPECT_GT(g[0], g[2] + 50);  // with enough red to be yellow-green
    EXPECT_GT(r[0], r[1] + 100);
    EXPECT_GT(r[0], r[2] + 100);
}

const char* const figures[] = {"role/role-left.png", "role/role-on.png", "role/role-under.png",
                               "role/role-right.png"};

// The game draws the figure without transparency over a passage cell.
TEST(Figure, TransparentPixelsCarryThePassageFill)
{
    const Png go = load_png("other_image/road/r_g.png");
    ASSERT_TRUE(go.error.empty()) << go.error;
    // The same centre pixel that the tile tests use, so a new passage colour means new figure
    // pictures too.
    const std::uint8_t* fill = go.at(339, 339);
    for (const char* file : figures) {
        SCOPED_TRACE(file);
        const Png p = load_png(file);
        ASSERT_TRUE(p.error.empty()) << p.error;
        // Needed before px[3] is read below: a picture without alpha has no fourth byte in its
        // pixels.
        ASSERT_EQ(p.channels, 4);
        int transparent = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::uint8_t* px = p.at(x, y);
                // Only fully transparent pixels have to match. Partly transparent ones, as on a
                // smoothed rim, may have any colour.
                if (px[3] != 0) continue;
                ++transparent;
                ASSERT_TRUE(px[0] == fill[0] && px[1] == fill[1] && px[2] == fill[2])
                    << "pixel " << x << "," << y << " is " << int(px[0]) << "," << int(px[1]) << ","
                    << int(px[2]);
            }
        // More than 409 of the 4,096 pixels. A disc that touches all four sides leaves about 21
        // percent, some 880 pixels, outside it.
        EXPECT_GT(transparent, 64 * 64 / 10) << "the disc should leave the corners transparent";
    }
}

struct FacingCase {
    const char* file;
    // One of the two is 0 and the other 1 or -1, which the test below relies on. y grows
    // downwards, so 0, -1 points up.
    int dx, dy;  // direction the arrow points to
};

void PrintTo(const FacingCase& c, std::ostream* os) { *os << c.file; }

class FigureArrow : public ::testing::TestWithParam<FacingCase> {};

// The arrow's head, its widest part across the pointing axis, lies on the side it points to.
TEST_P(FigureArrow, HeadLiesOnTheSideItPoints)
{
    const FacingCase& c = GetParam();
    const Png p = load_png(c.file);
    ASSERT_TRUE(p.error.empty()) << p.error;
    // Counts the arrow's pixels for each column when it points sideways and for each row when it
    // points up or down.
    std::array<int, 64> across{};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t* px = p.at(x, y);
            // Near-white and almost opaque pixels are taken as the arrow.
            if (px[0] > 230 && px[1] > 230 && px[2] > 230 && px[3] > 200)
                ++across[static_cast<std::size_t>(c.dx != 0 ? x : y)];
        }
    const auto widest = std::max_element(across.begin(), across.end());
    EXPECT_GE(*widest, 24) << "no arrow head found";
    // 31.5 is the middle of the indexes 0 to 63, so the result is never 0. A head at column 20
    // gives -11.5.
    const double pos = static_cast<double>(widest - across.begin()) - 31.5;
    // As one of dx and dy is 0, their sum is the sign of the direction. For the left arrow -11.5 *
    // -1 = 11.5 passes; a head at column 43 would give -11.5 and fail.
    EXPECT_GT(pos * (c.dx + c.dy), 0) << "head at " << pos << " from the centre";
}

INSTANTIATE_TEST_SUITE_P(Board, FigureArrow,
                         ::testing::Values(FacingCase{"role/role-left.png", -1, 0},
                                           FacingCase{"role/role-on.png", 0, -1},
                                           FacingCase{"role/role-under.png", 0, 1},
                                           FacingCase{"role/role-right.png", 1, 0}),
                         [](const auto& info) { return test_name(info.param.file); });

// ---------------------------------------------------------------------------------------
// Waiting pictures

struct WaitCase {
    const char* file;
    double done;  // share of the bar that is green
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.file; }

class WaitBar : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitBar, FillsByThirds)
{
    const Png p = load_png(GetParam().file);
    ASSERT_TRUE(p.error.empty()) << p.error;
    // Green is the finished part of the bar, cyan the rest. No pixel counts as both: cyan needs
    // blue above 220, and green would then have to exceed 280.
    const auto green = [](const std::uint8_t* c) { return c[1] > c[0] + 60 && c[1] > c[2] + 60; };
    const auto cyan = [](const std::uint8_t* c) { return c[1] > 220 && c[2] > 220 && c[0] + 25 < c[2]; };
    // The bar's row is the one with the most bar pixels.
    int best = 0, best_green = 0;
    for (int y = 0; y < static_cast<int>(p.height); ++y) {
        int g = 0, b = 0;
        for (int x = 0; x < static_cast<int>(p.width); ++x) {
            g += green(p.at(x, y));
            b += cyan(p.at(x, y));
        }
        // Strictly greater, so the first of several equally full rows is kept, together with its
        // own green count.
        if (g + b > best) {
            best = g + b;
            best_green = g;
        }
    }
    // More than 200 pixels for a 601 pixel picture. This also keeps the division below from
    // dividing by 0.
    ASSERT_GT(best, static_cast<int>(p.width) / 3) << "no bar found";
    // With a bar of 300 pixels at one third, 90 green ones give 0.30 and pass, while 80 give 0.27
    // and fail.
    EXPECT_NEAR(static_cast<double>(best_green) / best, GetParam().done, 0.04);
}

INSTANTIATE_TEST_SUITE_P(Payload, WaitBar,
                         ::testing::Values(WaitCase{"other_image/wait/wait1.png", 0.0},
                                           WaitCase{"other_image/wait/wait2.png", 1.0 / 3},
                                           WaitCase{"other_image/wait/wait3.png", 2.0 / 3},
                                           WaitCase{"other_image/wait/wait4.png", 1.0}),
                         [](const auto& info) { return test_name(info.param.file); });

// ---------------------------------------------------------------------------------------
// Compiled-in UI font

TEST(FontTable, GlyphsFitTheLineAndTheirBitmapsFollowOneAnother)
{
    // The running sum of the bitmap sizes. A first glyph of 7 x 10 puts the second at offset 70,
    // and a glyph without a bitmap leaves the sum as it is.
    std::uint32_t offset = 0;
    for (int i = 0; i < plat::font::glyph_count; ++i) {
        SCOPED_TRACE("character " + std::to_string(plat::font::first_char + i));
        const plat::font::Glyph& g = plat::font::glyphs[i];
        EXPECT_GT(g.advance, 0);
        EXPECT_GE(g.top, 0);
        // `top` counts rows from the top of the line, so this sum is the row just below the glyph
        // and may equal the line height.
        EXPECT_LE(g.top + g.height, plat::font::line_height);
        EXPECT_EQ(g.offset, offset);
        offset += std::uint32_t{g.width} * g.height;
    }
    EXPECT_GE(plat::font::line_height, 14);
    EXPECT_LE(plat::font::line_height, 18);
}

TEST(FontTable, VisibleGlyphsHaveSolidAndAntiAliasedInk)
{
    for (int ch = '!'; ch <= '~'; ++ch) {
        const plat::font::Glyph& g = plat::font::glyphs[ch - plat::font::first_char];
        // The coverage table has one byte a pixel, and a glyph's rows take up width * height bytes
        // from its offset.
        const unsigned char* begin = plat::font::coverage + g.offset;
        const unsigned char* end = begin + std::size_t{g.width} * g.height;
        // Fatal because max_element of an empty range returns its end, which must not be read.
        ASSERT_LT(begin, end) << "no bitmap for '" << char(ch) << "'";
        EXPECT_GE(*std::max_element(begin, end), 160) << "'" << char(ch) << "' has no solid ink";
        // Apostrophe, period and the like may be whole pixels; letters are smoothed.
        if (std::isalnum(ch))
            EXPECT_TRUE(std::any_of(begin, end, [](unsigned char v) { return v > 0 && v < 255; }))
                << "'" << char(ch) << "' is not anti-aliased";
    }
    // The table has to start with the space, which moves the pen by its advance but has no pixels.
    const plat::font::Glyph& space = plat::font::glyphs[0];
    EXPECT_EQ(space.width * space.height, 0);
}

TEST(FontTable, LettersShareOneBaselineAndDescendersGoBelowIt)
{
    // The row just below the glyph's bitmap: a top of 3 and a height of 10 give 13. Rows count
    // downwards, so a larger value lies lower.
    const auto bottom = [](char ch) {
        const plat::font::Glyph& g = plat::font::glyphs[ch - plat::font::first_char];
        return g.top + g.height;
    };
    for (char ch : {'H', 'x', 'a', 'l', '0'})
        EXPECT_EQ(bottom(ch), bottom('H')) << ch;
    for (char ch : {'g', 'p', 'q', 'y'})
        EXPECT_GT(bottom(ch), bottom('H')) << ch;
    const auto& x = plat::font::glyphs['x' - plat::font::first_char];
    const auto& h = plat::font::glyphs['H' - plat::font::first_char];
    EXPECT_GT(x.top, h.top) << "lower case must start below capitals";
}

}  // namespace
