/*
 * Checks how a canvas is fitted into a client area and how the scaled picture is drawn there. The
 * Viewport tests run literal cases through fit_viewport, client_to_canvas and window_size. The
 * ScaledFrame tests fill a canvas with noise or a plain pattern, draw it with shown, and compare
 * the client pixels with a copy, a repetition, a computed average or a second full redraw. Buffers
 * are row-major, with a pixel at y * width + x, and the seeds are fixed, so a failure comes back
 * with the same pixels.
 */
#include "viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using plat::Rect;

// cx and cy are read only when inside is true; their zeros in the other rows mean nothing.
struct MapCase {
    int client_w, client_h;
    double x, y;
    bool inside;
    int cx, cy;
};

TEST(Viewport, MapsClientPointsToCanvasPixels)
{
    // Positions are scaled and then cut down, not rounded: at 720 x 720 the point 719 gives 719 *
    // 900 / 720 = 898.75, so 898. The picture's right and bottom edges lie outside it: in a 900
    // wide client 899 hits and 900 misses.
    const MapCase cases[] = {
        {900, 900, 0, 0, true, 0, 0},
        {900, 900, 899, 899, true, 899, 899},
        {900, 900, 819.5, 300, true, 819, 300},
        {900, 900, 900, 10, false, 0, 0},
        {1800, 1800, 1639, 3, true, 819, 1},
        {1800, 1800, 1640, 3, true, 820, 1},
        {720, 720, 719, 719, true, 898, 898},
        {1350, 1350, 1349.9, 0, true, 899, 0},
        // Wider than square: bars left and right of a 700 x 700 picture at x 150..850.
        {1000, 700, 149, 350, false, 0, 0},
        {1000, 700, 150, 350, true, 0, 450},
        {1000, 700, 849, 0, true, 898, 0},
        {1000, 700, 850, 0, false, 0, 0},
        // Taller than square: bars above and below a 600 x 600 picture at y 100..700.
        {600, 800, 300, 99, false, 0, 0},
        {600, 800, 300, 100, true, 450, 0},
        {600, 800, -1, 400, false, 0, 0},
        {0, 0, 0, 0, false, 0, 0},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client_w << "x" << c.client_h << " at " << c.x << "," << c.y);
        const auto v = plat::fit_viewport(c.client_w, c.client_h, 900, 900);
        const auto p = plat::client_to_canvas(v, c.x, c.y);
        // A mismatch leaves the test here, so an empty p is not dereferenced below.
        ASSERT_EQ(p.has_value(), c.inside);
        if (c.inside) {
            EXPECT_EQ(p->x, c.cx);
            EXPECT_EQ(p->y, c.cy);
        }
    }
}

TEST(Viewport, PictureIsCentredAndSquare)
{
    const auto v = plat::fit_viewport(1366, 711, 900, 900);
    EXPECT_EQ(v.picture.right - v.picture.left, 711);
    EXPECT_EQ(v.picture.bottom - v.picture.top, 711);
    EXPECT_EQ(v.picture.left, (1366 - 711) / 2);
    EXPECT_EQ(v.picture.top, 0);
}

// The start size follows the scale and the room; the minimum is 450 at that scale, or the start
// size where that is smaller. Scales are num / den (a window's dpi / 96).
TEST(Viewport, WindowSizeFollowsScaleAndRoom)
{
    struct Case {
        int canvas_width, canvas_height, num, den, room_width, room_height;
        int width, height, min_width, min_height;
    };
    // At 3 / 2 the start size is 900 * 3 / 2 = 1350, which fits the room, and the minimum is 450 *
    // 3 / 2 = 675. In the last row the room's width limits the window to 600 x 300. The minimum is
    // capped for each side by itself, so the width keeps 450 while the height drops to 300.
    const Case cases[] = {
        {900, 900, 1, 1, 1280, 990, 900, 900, 450, 450},
        {900, 900, 3, 2, 2560, 1500, 1350, 1350, 675, 675},
        {900, 900, 1, 1, 1366, 711, 711, 711, 450, 450},
        {900, 900, 2, 1, 3840, 2000, 1800, 1800, 900, 900},
        {900, 900, 5, 4, 1536, 800, 800, 800, 563, 563},      // 562.5 rounds up, as MulDiv does
        {900, 900, 104, 96, 1920, 1080, 975, 975, 488, 488},  // 487.5 and 975 exactly
        {900, 900, 1, 1, 400, 300, 300, 300, 300, 300},       // a screen smaller than the minimum
        {900, 900, 1, 1, 0, 0, 1, 1, 1, 1},
        {900, 450, 1, 1, 600, 1000, 600, 300, 450, 300},  // the canvas's shape is kept
    };
    for (const Case& c : cases) {
        const plat::WindowSize s =
            plat::window_size(c.canvas_width, c.canvas_height, c.num, c.den, c.room_width, c.room_height);
        const std::string at = std::to_string(c.num) + "/" + std::to_string(c.den) + " in " +
                               std::to_string(c.room_width) + " x " + std::to_string(c.room_height);
        EXPECT_EQ(s.width, c.width) << at;
        EXPECT_EQ(s.height, c.height) << at;
        EXPECT_EQ(s.min_width, c.min_width) << at;
        EXPECT_EQ(s.min_height, c.min_height) << at;
    }
}

// The mask leaves the top byte zero, as the tests below expect of client pixels too.
std::vector<std::uint32_t> noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    for (auto& p : px)
        p = rng() & 0xFFFFFF;
    return px;
}

// Draws a whole canvas at once: the client size is set first, then one rectangle marks all of the
// canvas as changed.
plat::ScaledFrame shown(const std::vector<std::uint32_t>& canvas, int w, int h, int client_w, int client_h)
{
    plat::ScaledFrame f;
    f.resize(client_w, client_h);
    const Rect all{0, 0, w, h};
    f.update(canvas.data(), w, h, &all, 1);
    return f;
}

TEST(ScaledFrame, ScaleOneIsAnExactCopy)
{
    const auto canvas = noise(900, 900, 1);
    const auto f = shown(canvas, 900, 900, 900, 900);
    EXPECT_TRUE(std::equal(canvas.begin(), canvas.end(), f.pixels()));
}

TEST(ScaledFrame, WholeFactorsRepeatPixelsWithoutBlur)
{
    const auto canvas = noise(90, 90, 2);
    for (int factor : {2, 3}) {
        const auto f = shown(canvas, 90, 90, 90 * factor, 90 * factor);
        // At factor 2 client pixel (5, 3) must equal canvas pixel (2, 1), as both divisions drop
        // the remainder; blending across a pixel border would break the equality.
        for (int y = 0; y < 90 * factor; ++y)
            for (int x = 0; x < 90 * factor; ++x)
                ASSERT_EQ(f.pixels()[y * 90 * factor + x], canvas[(y / factor) * 90 + x / factor])
                    << "factor " << factor << " at " << x << "," << y;
    }
}

TEST(ScaledFrame, BarsAreDarkAndPlain)
{
    const std::vector<std::uint32_t> white(100 * 100, 0xFFFFFF);
    const auto f = shown(white, 100, 100, 300, 200);  // picture 200 x 200 at x 50
    // These indices are below 300, so they lie in the top row, which crosses both bars because the
    // picture fills the full height. Pixels 50 and 249 must be pure white: no bar colour is mixed
    // into the picture's edges.
    EXPECT_EQ(f.pixels()[0], plat::letterbox_colour);
    EXPECT_EQ(f.pixels()[49], plat::letterbox_colour);
    EXPECT_EQ(f.pixels()[50], 0xFFFFFFu);
    EXPECT_EQ(f.pixels()[249], 0xFFFFFFu);
    EXPECT_EQ(f.pixels()[250], plat::letterbox_colour);
}

// A grid of one-pixel white lines every 15 pixels, as the board's tile margins are, stays
// visible as a grid when shown smaller.
TEST(ScaledFrame, ThinLinesSurviveReduction)
{
    std::vector<std::uint32_t> grid(900 * 900, 0x000000);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 900; x += 15)
            grid[y * 900 + x] = 0xFFFFFF;
    const auto f = shown(grid, 900, 900, 720, 720);
    const int row = 360;
    for (int x = 0; x < 900; x += 15) {
        // The line at canvas x 15 starts at client x 12, whose pixel covers canvas 15 to 16.25.
        // White fills 1 / 1.25 of that, about 204 of 255, well above 0x80.
        const int client_x = x * 720 / 900;
        std::uint32_t brightest = 0;
        for (int dx = 0; dx <= 1 && client_x + dx < 720; ++dx)
            brightest = std::max(brightest, f.pixels()[row * 720 + client_x + dx] & 0xFF);
        EXPECT_GE(brightest, 0x80u) << "line at canvas x " << x;
    }
    // Between two lines the picture stays dark.
    EXPECT_EQ(f.pixels()[row * 720 + 6] & 0xFF, 0u);
}

// Each client pixel is the average of the canvas area it covers, within the rounding of the
// 1/256 weights (a pixel off in position or a channel mixed up is far outside it).
TEST(ScaledFrame, EveryPixelIsTheAverageOfTheAreaItCovers)
{
    const int cw = 90, ch = 90;
    const auto canvas = noise(cw, ch, 6);
    for (auto [w, h] : {std::pair{72, 72}, std::pair{135, 135}, std::pair{61, 61}, std::pair{131, 57}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const auto f = shown(canvas, cw, ch, w, h);
        const Rect p = f.viewport().picture;
        const double sx = double(cw) / (p.right - p.left), sy = double(ch) / (p.bottom - p.top);
        // How much of canvas pixel k lies in [a, b).
        auto overlap = [](int k, double a, double b) {
            // The difference is negative for a pixel outside the range, hence the floor of 0. For
            // [1.25, 2.5) pixel 1 gives 0.75 and pixel 2 gives 0.5.
            return std::max(0.0, std::min(b, k + 1.0) - std::max(a, double(k)));
        };
        int worst = 0;
        for (int y = p.top; y < p.bottom; ++y)
            for (int x = p.left; x < p.right; ++x) {
                const double ax = (x - p.left) * sx, ay = (y - p.top) * sy;
                double sum[3] = {0, 0, 0};
                // The + 1 takes in the last canvas pixel touched. Where the area ends exactly on a
                // pixel border the extra one weighs 0, and min keeps the index inside the canvas.
                for (int cy = int(ay); cy < std::min(ch, int(ay + sy) + 1); ++cy)
                    for (int cx = int(ax); cx < std::min(cw, int(ax + sx) + 1); ++cx) {
                        const double a = overlap(cx, ax, ax + sx) * overlap(cy, ay, ay + sy) / (sx * sy);
                        for (int c = 0; c < 3; ++c)
                            sum[c] += a * ((canvas[cy * cw + cx] >> (8 * c)) & 0xFF);
                    }
                const std::uint32_t got = f.pixels()[y * w + x];
                for (int c = 0; c < 3; ++c)
                    worst =
                        std::max(worst, std::abs(int((got >> (8 * c)) & 0xFF) - int(std::lround(sum[c]))));
                ASSERT_EQ(got >> 24, 0u);
            }
        EXPECT_LE(worst, 2);
    }
}

// Updating only the changed rectangles gives the same client pixels as drawing everything anew.
TEST(ScaledFrame, PartialUpdatesMatchAFullRedraw)
{
    for (auto [cw, ch] :
         {std::pair{720, 720}, std::pair{1350, 1350}, std::pair{1366, 711}, std::pair{613, 977}}) {
        SCOPED_TRACE(testing::Message() << cw << "x" << ch);
        auto canvas = noise(900, 900, 3);
        plat::ScaledFrame incremental = shown(canvas, 900, 900, cw, ch);
        std::mt19937 rng(4);
        for (int round = 0; round < 20; ++round) {
            // Right and bottom are exclusive and clipped at 900, so the rectangle holds at least
            // one pixel: l = 899 gives right = 900.
            const int l = static_cast<int>(rng() % 900), t = static_cast<int>(rng() % 900);
            const Rect r{l, t, std::min(900, l + 1 + static_cast<int>(rng() % 60)),
                         std::min(900, t + 1 + static_cast<int>(rng() % 60))};
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    canvas[y * 900 + x] = rng() & 0xFFFFFF;
            // Client pixels at the rim of r may blend canvas pixels from both sides of it. One
            // that is not redrawn here keeps its old colour, which the comparison after the last
            // round can then find.
            const auto changed = incremental.update(canvas.data(), 900, 900, &r, 1);
            ASSERT_EQ(changed.size(), 1u);
        }
        const auto fresh = shown(canvas, 900, 900, cw, ch);
        ASSERT_TRUE(std::equal(fresh.pixels(), fresh.pixels() + cw * ch, incremental.pixels()));
    }
}

TEST(ScaledFrame, ChangedClientRectangleIsSmallAndGrown)
{
    const auto canvas = noise(900, 900, 5);
    plat::ScaledFrame f = shown(canvas, 900, 900, 1350, 1350);
    // The scale is 1.5, so the edges become 1230, 150, 1350 and 210. Each is then moved out by one
    // pixel, except the right one, which is already the client's edge.
    const Rect button{820, 100, 900, 140};
    const auto changed = f.update(canvas.data(), 900, 900, &button, 1);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].left, 1229);
    EXPECT_EQ(changed[0].top, 149);
    EXPECT_EQ(changed[0].right, 1350);
    EXPECT_EQ(changed[0].bottom, 211);
}

}  // namespace
