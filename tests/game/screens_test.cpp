// The rules screen's text: the four rules and the line of keys always, and the line on touch play
// only where the player has a touch screen.
#include "fixture.h"

#include <algorithm>
#include <vector>

namespace qirn_test {
namespace {

// The rules screen as drawn, read while it waits for "Back", which a click then closes.
std::vector<std::uint32_t> rules_screen(bool touch)
{
    std::vector<std::uint32_t> seen;
    headless::Script script;
    script.touch_screen = touch;
    script.probe(100, [&seen] {
        const std::uint32_t* f = plat::framebuffer();
        seen.assign(f, f + static_cast<std::size_t>(WINDOW_WIDTH) * WINDOW_HEIGHT);
    });
    script.mouse_move(200, 100, 750);
    script.left_down(300, 100, 750);
    script.left_up(390, 100, 750);
    headless::install(std::move(script));
    plat::reset_canvas();
    initgraph(WINDOW_WIDTH, WINDOW_HEIGHT, 0);
    mou = {};
    Mou_N = {};
    rule();
    return seen;
}

// Whether any pixel of rows [top, bottom) differs between two screens.
bool rows_differ(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int top, int bottom)
{
    for (std::size_t i = static_cast<std::size_t>(top) * WINDOW_WIDTH; i < static_cast<std::size_t>(bottom) * WINDOW_WIDTH; ++i)
        if (a[i] != b[i]) return true;
    return false;
}

int white_pixels(const std::vector<std::uint32_t>& f, int top, int bottom)
{
    int n = 0;
    for (std::size_t i = static_cast<std::size_t>(top) * WINDOW_WIDTH; i < static_cast<std::size_t>(bottom) * WINDOW_WIDTH; ++i)
        n += f[i] == 0xFFFFFF;
    return n;
}

// The rightmost white pixel in rows [top, bottom), or -1.
int right_edge(const std::vector<std::uint32_t>& f, int top, int bottom)
{
    int right = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < WINDOW_WIDTH; ++x)
            if (f[static_cast<std::size_t>(y) * WINDOW_WIDTH + x] == 0xFFFFFF) right = std::max(right, x);
    return right;
}

TEST(RulesScreen, TheKeysHaveALineOfTheirOwnAndATouchScreenAddsOneBelow)
{
    const auto plain = rules_screen(false);
    const auto touch = rules_screen(true);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(touch.empty());
    EXPECT_FALSE(rows_differ(plain, touch, 0, 290)) << "the five lines changed";
    EXPECT_GT(white_pixels(plain, 248, 270), 50) << "no line of keys at y 250";
    const int keys_end = right_edge(plain, 248, 290);  // with the line it may go on to
    EXPECT_LT(keys_end, WINDOW_WIDTH - 10) << "the line of keys runs off the window";
    EXPECT_EQ(white_pixels(plain, 290, 700), 0) << "a line below the five without a touch screen";
    EXPECT_GT(white_pixels(touch, 298, 320), 50) << "no line at y 300 on a touch screen";
    EXPECT_FALSE(rows_differ(plain, touch, 330, WINDOW_HEIGHT)) << "more than one line was added";
}

}  // namespace
}  // namespace qirn_test
