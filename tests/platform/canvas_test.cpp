// Drawing operations on the headless window: pixels, clipping, shapes, text and colours.
#include "core.h"
#include "font_data.h"
#include "graphics.h"
#include "headless.h"
#include "scale.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Draws through the graphics calls and reads the result back pixel by pixel, then checks the
// scaler on pictures alone. Canvas tests run on a 900 x 900 window opened by their fixture; `at`
// and getimage read what was drawn, and plat::framebuffer() and headless::screen() are compared
// where presenting matters. Pixels are 0xRRGGBB, while the colours set for shapes and text are
// 0xBBGGRR, so expected values often look swapped. Drawing accumulates within a test, which is why
// several clear the window between two comparisons. The Scale tests open no window.
class Canvas : public testsupport::OpenWindow {
protected:
    static IMAGE filled(int w, int h, std::uint32_t rgb)
    {
        IMAGE img(w, h);
        std::fill(img.data(), img.data() + w * h, rgb);
        return img;
    }
};

TEST_F(Canvas, PutimageGetimageRoundTrip)
{
    IMAGE src(3, 2);
    // Gives the six pixels different values, 0x010203 up to 0x060C12, so swapped rows, columns or
    // channels would show in the comparison.
    for (int i = 0; i < 6; ++i)
        src.data()[i] = 0x010203u * (i + 1);
    putimage(100, 200, &src);
    IMAGE back;
    getimage(&back, 100, 200, 3, 2);
    ASSERT_EQ(back.getwidth(), 3);
    ASSERT_EQ(back.getheight(), 2);
    EXPECT_TRUE(std::equal(src.data(), src.data() + 6, back.data()));
    // The neighbours just left of the first column and just right of the last: the picture covers
    // x 100..102.
    EXPECT_EQ(at(99, 200), 0u);
    EXPECT_EQ(at(103, 201), 0u);
}

TEST_F(Canvas, PutimageClipsAtEveryEdge)
{
    const IMAGE img = filled(10, 10, 0x00FF00);
    // Coordinates follow from the 10 x 10 size: placed at -5 the picture covers -5..4, so 4 is its
    // last visible pixel and 5 the first free one. Placed at y = -9, only its bottom row is left,
    // on window row 0.
    struct Case {
        int x, y;
        int inside_x, inside_y;    // a covered window pixel
        int outside_x, outside_y;  // an uncovered one next to it
    };
    const Case cases[] = {
        {-5, -5, 4, 4, 5, 5},
        {895, 895, 899, 899, 894, 894},
        {-5, 895, 0, 899, 5, 899},
        {895, -9, 899, 0, 899, 1},
    };
    for (const auto& c : cases) {
        // Each case needs a black window, or pixels left by the one before could pass for its own.
        cleardevice();
        putimage(c.x, c.y, &img);
        EXPECT_EQ(at(c.inside_x, c.inside_y), 0x00FF00u) << c.x << "," << c.y;
        EXPECT_EQ(at(c.outside_x, c.outside_y), 0u) << c.x << "," << c.y;
    }
    cleardevice();
    // At -20 the picture ends at -11, and at 900 it starts one column past the last, so neither
    // may leave a pixel. The whole window is searched, since a wrong offset could land anywhere.
    putimage(-20, -20, &img);  // wholly outside
    putimage(900, 0, &img);
    IMAGE all;
    getimage(&all, 0, 0, 900, 900);
    EXPECT_TRUE(std::all_of(all.data(), all.data() + 900 * 900, [](std::uint32_t p) { return p == 0; }));
}

TEST_F(Canvas, GetimageOutsideTheWindowGivesBlack)
{
    const IMAGE img = filled(900, 900, 0xFFFFFF);
    putimage(0, 0, &img);
    IMAGE part;
    // Asks for 890..909 where the window ends at 899. The result keeps the full 20 x 20 size:
    // index 9 is the last white pixel each way, and index 10 is already outside.
    getimage(&part, 890, 890, 20, 20);
    ASSERT_EQ(part.getwidth(), 20);
    EXPECT_EQ(part.pixel(9, 9), 0xFFFFFFu);
    EXPECT_EQ(part.pixel(10, 9), 0u);
    EXPECT_EQ(part.pixel(9, 10), 0u);
}

TEST_F(Canvas, ColoursConvertFromColorref)
{
    setfillcolor(RED);  // 0x0000AA as BBGGRR: dark red
    EXPECT_EQ(getfillcolor(), RED);
    solidroundrect(10, 10, 20, 20, 0, 0);
    EXPECT_EQ(at(15, 15), 0xAA0000u);
    // Blue 0x55, green 0xFF and red 0xFF come back as 0xFFFF55. Filling the same square again also
    // shows that the new colour replaces the old.
    setfillcolor(YELLOW);  // 0x55FFFF
    solidroundrect(10, 10, 20, 20, 0, 0);
    EXPECT_EQ(at(15, 15), 0xFFFF55u);
}

// The side bar's first button: x 820..899, y 0..50, corner ellipse 30 x 30.
TEST_F(Canvas, SolidroundrectExtentsAreInclusiveWithRoundCorners)
{
    setfillcolor(WHITE);
    solidroundrect(820, 0, 899, 50, 30, 30);
    struct Pixel {
        int x, y;
        bool filled;
    };
    // A 30 x 30 ellipse means a radius of 15, centred for the top left corner at (835, 15). (823,
    // 3) lies 12 away on both axes, about 17.0 in all, and is cut; (826, 6) lies 9 away on both,
    // about 12.7, and is filled. The bottom right points mirror these two.
    const Pixel pixels[] = {
        // straight edges, both ends inclusive
        {820, 25, true},
        {899, 25, true},
        {859, 0, true},
        {859, 50, true},
        // just outside
        {819, 25, false},
        {859, 51, false},
        // the corners themselves are cut away ...
        {820, 0, false},
        {899, 0, false},
        {820, 50, false},
        {899, 50, false},
        {823, 3, false},
        {896, 47, false},
        // ... but the corner arcs' insides are filled
        {826, 6, true},
        {893, 44, true},
        {835, 0, true},
        {820, 15, true},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(at(p.x, p.y) == 0xFFFFFFu, p.filled) << p.x << "," << p.y;
    // Symmetric: each row's span is mirrored around the centre.
    for (int y = 0; y <= 50; ++y) {
        // Counts the black pixels from each end of the row. The bounds stop both scans on a blank
        // row, where first ends at 900 and last at 819, giving 80 on either side.
        int first = 820;
        while (first <= 899 && at(first, y) == 0)
            ++first;
        int last = 899;
        while (last >= 820 && at(last, y) == 0)
            --last;
        EXPECT_EQ(first - 820, 899 - last) << "row " << y;
    }
}

TEST_F(Canvas, SolidroundrectWithoutEllipseIsAPlainRectangleAndClips)
{
    setfillcolor(WHITE);
    // Only x 0..5 and y 890..899 of this rectangle are in the window. (5, 890) is its top right
    // corner, which must be filled because an ellipse of 0 rounds nothing.
    solidroundrect(-10, 890, 5, 950, 0, 0);
    EXPECT_EQ(at(0, 899), 0xFFFFFFu);
    EXPECT_EQ(at(5, 890), 0xFFFFFFu);
    EXPECT_EQ(at(6, 890), 0u);
    EXPECT_EQ(at(0, 889), 0u);
}

TEST_F(Canvas, TextBlendsGlyphCoverageInTheTextColour)
{
    const IMAGE bg = filled(200, 40, 0x336699);
    putimage(0, 0, &bg);
    setbkmode(TRANSPARENT);
    settextcolor(0x00FFFF);  // yellow as BBGGRR
    outtextxy(10, 10, "S");
    // The glyph table starts at first_char, not at code 0, so the character has to be offset
    // before indexing.
    const auto& g = plat::font::glyphs['S' - plat::font::first_char];
    ASSERT_GT(g.width, 0);
    // Coverage a blends a / 255 of the text colour over the background, rounded to nearest.
    auto blend = [](int from, int to, int a) {
        // For example a = 128 takes red from 0x33 (51) towards 0xFF: (51 * 127 + 255 * 128) / 255
        // = 153.4, so 153. An a of 0 gives the background back and 255 gives exactly the text
        // colour.
        return static_cast<int>(std::lround((from * (255.0 - a) + to * a) / 255.0));
    };
    int partial = 0, full = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            // Turns a window pixel into a position within the glyph's bitmap, which sits left and
            // top away from the text position. Pixels outside the bitmap keep a = 0, so the loop
            // also proves that nothing is drawn around the glyph.
            const int gx = x - 10 - g.left, gy = y - 10 - g.top;
            int a = 0;
            if (gx >= 0 && gy >= 0 && gx < g.width && gy < g.height)
                a = plat::font::coverage[g.offset + gy * g.width + gx];
            if (a > 0 && a < 255) ++partial;
            if (a == 255) ++full;
            const std::uint32_t want = std::uint32_t(blend(0x33, 0xFF, a)) << 16 |
                                       std::uint32_t(blend(0x66, 0xFF, a)) << 8 |
                                       std::uint32_t(blend(0x99, 0x00, a));
            // Stops at the first wrong pixel; one blending mistake would otherwise report nearly
            // the whole glyph.
            ASSERT_EQ(at(x, y), want) << x << "," << y << " coverage " << a;
        }
    }
    EXPECT_GT(partial, 0) << "the font is anti-aliased";
    EXPECT_GT(full, 0) << "and has fully covered pixels, which take exactly the text colour";
}

TEST_F(Canvas, OpaqueModeFillsTheTextBoxBlack)
{
    const IMAGE bg = filled(200, 40, 0x336699);
    putimage(0, 0, &bg);
    setbkmode(OPAQUE);
    settextcolor(WHITE);
    outtextxy(10, 10, "..");
    // The box is as wide as the advances of both characters and one line high, starting at the
    // text position. Its far edges are exclusive, so 10 + advance is the first background column
    // again.
    const int advance = 2 * plat::font::glyphs['.' - plat::font::first_char].advance;
    EXPECT_EQ(at(10, 10), 0u);
    EXPECT_EQ(at(10 + advance - 1, 10 + plat::font::line_height - 1), 0u);
    EXPECT_EQ(at(10 + advance, 10), 0x336699u);
    EXPECT_EQ(at(10, 10 + plat::font::line_height), 0x336699u);
}

TEST_F(Canvas, CharactersOutsideAsciiDrawAsQuestionMarks)
{
    setbkmode(TRANSPARENT);
    settextcolor(WHITE);
    outtextxy(0, 0, "?a?");
    IMAGE expected;
    getimage(&expected, 0, 0, 60, 20);
    // With a transparent background the old glyphs would stay under the new ones, and the
    // comparison would see both.
    cleardevice();
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, \xA9 would swallow the letter a. The two-byte and three-byte sequences must each
    // draw one question mark, not one per byte.
    outtextxy(0, 0,
              "\xC3\xA9"
              "a\xE5\x9B\xBE");  // é a 图
    IMAGE got;
    getimage(&got, 0, 0, 60, 20);
    EXPECT_TRUE(std::equal(expected.data(), expected.data() + 60 * 20, got.data()));
    cleardevice();
    outtextxy(0, 0, "\xC3");  // a cut sequence draws one '?' and stops
    IMAGE cut;
    getimage(&cut, 0, 0, 60, 20);
    cleardevice();
    outtextxy(0, 0, "?");
    IMAGE one;
    getimage(&one, 0, 0, 60, 20);
    EXPECT_TRUE(std::equal(one.data(), one.data() + 60 * 20, cut.data()));
}

TEST_F(Canvas, TextIsClippedAtTheRightAndBottomEdges)
{
    const IMAGE bg = filled(900, 900, 0x808080);
    putimage(0, 0, &bg);
    setbkmode(TRANSPARENT);
    settextcolor(WHITE);
    // Leaves seven columns and nine rows of the first W inside the window; the other three start
    // at or beyond its edge or run off it. The W at (-3, -5) tests the opposite edges.
    outtextxy(893, 891, "WWWW");
    outtextxy(-3, -5, "W");
    // Set by any changed pixel in the visible corner, since which ones the glyph covers depends on
    // the font.
    bool drew = false;
    for (int y = 891; y < 900; ++y)
        for (int x = 893; x < 900; ++x)
            drew |= at(x, y) != 0x808080u;
    EXPECT_TRUE(drew) << "the visible part of the first glyph is drawn";
    // Nothing wrapped around to the other side.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(at(x, 895), 0x808080u) << x;
    // Row 12 is 17 rows below the y given to the W at the top, so its visible part must not reach
    // this far.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(at(x, 12), 0x808080u) << x;

    setbkmode(OPAQUE);
    outtextxy(880, 890, "Restart EXE");
    EXPECT_EQ(at(899, 890), 0u) << "the opaque box reaches the edge";
    EXPECT_EQ(at(879, 890), 0x808080u);
}

TEST_F(Canvas, CleardeviceFillsBlack)
{
    const IMAGE bg = filled(900, 900, 0x808080);
    putimage(0, 0, &bg);
    cleardevice();
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(899, 899), 0u);
}

// The frame's rows start black without being written, and black drawn on a row never drawn on
// is skipped: after every step, the frame holds what was drawn and the window shows the frame.
TEST_F(Canvas, RowsNeverDrawnOnStayBlackAndTheWindowFollowsTheFrame)
{
    // Covers full rows from top up to but not including bottom, and stops at the first pixel that
    // is not black.
    const auto black_rows = [](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 900; ++x)
                if (at(x, y) != 0u) return false;
        return true;
    };
    struct Step {
        const char* what;
        std::function<void()> draw;
        std::function<bool()> frame_holds;
    };
    // The steps build on one another, so their order matters. Rows 600..699 must still be
    // untouched when black is drawn on them, and rows 890 on when the picture arrives; the band
    // over everything comes last because it ends the black rows the others check.
    const Step steps[] = {
        {"nothing drawn yet", [] {}, [&] { return black_rows(0, 900); }},
        {"a white band",
         [] {
             setfillcolor(WHITE);
             solidroundrect(0, 100, 899, 109, 0, 0);
         },
         [&] { return at(0, 100) == 0xFFFFFFu && at(899, 109) == 0xFFFFFFu && black_rows(110, 900); }},
        {"text", [] { outtextxy(50, 300, "Game Rules"); }, [&] { return !black_rows(300, 320); }},
        {"cleared", [] { cleardevice(); }, [&] { return black_rows(0, 900); }},
        {"black over rows never drawn on",
         [] {
             setfillcolor(BLACK);
             solidroundrect(0, 600, 899, 699, 0, 0);
         },
         [&] { return black_rows(0, 900); }},
        {"a picture low down",
         [] {
             // This picture is gone by the time the loop flushes, so the frame must not depend on
             // the caller's image still existing.
             const IMAGE img = filled(20, 10, 0x123456);
             putimage(400, 890, &img);
         },
         [&] { return at(400, 890) == 0x123456u && at(419, 899) == 0x123456u && black_rows(0, 890); }},
        {"spare time, then a band over it all",
         [] {
             FlushBatchDraw();
             FlushBatchDraw();  // nothing new: the spare time
             setfillcolor(0x00FF00);
             solidroundrect(0, 0, 899, 899, 0, 0);
         },
         [&] { return at(0, 0) == 0x00FF00u && at(899, 899) == 0x00FF00u; }},
    };
    for (const Step& step : steps) {
        step.draw();
        FlushBatchDraw();
        EXPECT_TRUE(step.frame_holds()) << step.what;
        EXPECT_TRUE(std::equal(headless::screen().begin(), headless::screen().end(), plat::framebuffer()))
            << step.what;
    }
}

// A window opened again, after one full of drawing, is black, and so is its frame.
TEST_F(Canvas, AWindowOpenedAgainIsBlack)
{
    const IMAGE white = filled(900, 900, 0xFFFFFF);
    putimage(0, 0, &white);
    FlushBatchDraw();
    closegraph();
    initgraph(900, 900);
    // Fetched after initgraph, so the check reads the frame of the new window. It comes before the
    // flush, and the screen is checked after it.
    const std::uint32_t* frame = plat::framebuffer();
    EXPECT_TRUE(std::all_of(frame, frame + 900 * 900, [](std::uint32_t p) { return p == 0u; }));
    FlushBatchDraw();
    EXPECT_TRUE(std::all_of(headless::screen().begin(), headless::screen().end(),
                            [](std::uint32_t p) { return p == 0u; }));
}

TEST(Scale, TileShrunkTo15KeepsItsLightMargin)
{
    // A 679 px tile: a 20 px white margin around a dark grey-blue middle, like the wall tile.
    plat::Picture tile;
    tile.width = tile.height = 679;
    // One target pixel covers 679 / 15, about 45.3 source pixels. The 20 px margin fills some 44 %
    // of an edge pixel, so averaging gives a green of about 139 against 48 in the middle, well
    // over the 60 asked for. Column 1 starts at 45.3, past the margin, and must be pure middle
    // colour.
    tile.pixels.assign(679 * 679, 0x203040);
    for (int y = 0; y < 679; ++y)
        for (int x = 0; x < 679; ++x)
            if (x < 20 || y < 20 || x >= 659 || y >= 659) tile.pixels[y * 679 + x] = 0xFFFFFF;
    const auto small = plat::scale(tile, 15, 15);
    ASSERT_EQ(small.pixels.size(), 225u);
    auto green = [&](int x, int y) { return int(small.pixels[y * 15 + x] >> 8 & 0xFF); };
    const int middle = green(7, 7);
    EXPECT_EQ(middle, 0x30);
    for (int i = 0; i < 15; ++i) {
        // Visits the left, right, top and bottom edge for each i. The first element names the pair
        // type, which the plain braces after it cannot supply.
        for (auto [x, y] : {std::pair{0, i}, {14, i}, {i, 0}, {i, 14}})
            EXPECT_GT(green(x, y), middle + 60) << "edge pixel " << x << "," << y;
    }
    EXPECT_EQ(green(1, 7), middle) << "the margin stays at the edge";
}

// The real wall and passage tiles: a white margin of about one fifteenth of the tile around a
// coloured square with round corners. At 15 x 15 the margin must stay visible as a light frame.
TEST(Scale, RealTilesKeepTheirWhiteFrameAt15)
{
    for (const char* name : {"r_s.png", "r_g.png"}) {
        IMAGE tile;
        loadimage(&tile, (std::string(QIRN_PAYLOAD_DIR) + "/other_image/road/" + name).c_str(), 15, 15);
        ASSERT_EQ(tile.getwidth(), 15) << name;
        // Takes the weakest channel, because only a light, nearly white pixel is high in all
        // three: pure red gives 0, white 255.
        auto lightness = [&](int x, int y) {
            const auto p = tile.pixel(x, y);
            return std::min({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF});
        };
        const std::uint32_t centre = tile.pixel(7, 7);
        for (int i = 0; i < 15; ++i)
            for (auto [x, y] : {std::pair{0, i}, {14, i}, {i, 0}, {i, 14}})
                EXPECT_GT(lightness(x, y), lightness(7, 7) + 100) << name << " edge " << x << "," << y;
        // The third pixel in from the left, and below it the third from the bottom, must equal the
        // centre exactly, so the frame is at most two pixels wide there.
        EXPECT_EQ(tile.pixel(2, 7), centre) << name << ": the frame is thin";
        EXPECT_EQ(tile.pixel(7, 12), centre) << name;
    }
}

TEST(Scale, UniformPicturesStayUniformAtAnySize)
{
    // Source width and height, then target width and height. Some grow one way while shrinking the
    // other, such as 1 x 5 to 3 x 1. Weights that do not add up to exactly one would shift the
    // colour and show here.
    const int sizes[][4] = {{1, 1, 900, 900}, {1, 5, 3, 1},         {679, 679, 15, 15},   {2, 2, 1, 1},
                            {3, 2, 2, 3},     {900, 900, 899, 901}, {750, 750, 900, 900}, {5, 1, 1, 7}};
    for (const auto& s : sizes) {
        plat::Picture p;
        p.width = s[0];
        p.height = s[1];
        p.pixels.assign(static_cast<std::size_t>(s[0]) * s[1], 0x4080C0);
        const auto out = plat::scale(p, s[2], s[3]);
        ASSERT_EQ(out.width, s[2]);
        ASSERT_EQ(out.height, s[3]);
        ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(s[2]) * s[3]);
        // Looks for the first differing pixel, so a bad size is reported once and not for every
        // pixel.
        const auto odd =
            std::find_if(out.pixels.begin(), out.pixels.end(), [](auto px) { return px != 0x4080C0u; });
        EXPECT_EQ(odd, out.pixels.end()) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
    }
}

TEST(Scale, BoxAverageAndBilinear)
{
    plat::Picture p;
    p.width = 2;
    p.height = 2;
    p.pixels = {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000};
    auto one = plat::scale(p, 1, 1);
    EXPECT_EQ(one.pixels.at(0), 0x808080u);  // 127.5 rounds up

    plat::Picture row;
    row.width = 2;
    row.height = 1;
    row.pixels = {0x000000, 0x0000FF};
    // Enlarging must keep the source colours at both ends and never step back between them.
    auto wide = plat::scale(row, 8, 1);
    ASSERT_EQ(wide.pixels.size(), 8u);
    EXPECT_EQ(wide.pixels[0], 0u);
    EXPECT_EQ(wide.pixels[7], 0xFFu);
    for (int i = 1; i < 8; ++i)
        EXPECT_GE(wide.pixels[i] & 0xFF, wide.pixels[i - 1] & 0xFF);

    // A target without width gives an empty picture, and scaling to the same size returns the
    // pixels unchanged, with no smoothing of the checkerboard.
    EXPECT_TRUE(plat::scale(p, 0, 5).pixels.empty());
    EXPECT_EQ(plat::scale(p, 2, 2).pixels, p.pixels);
}

}  // namespace
