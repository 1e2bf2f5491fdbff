// The rules screen's text: the four lines always, and the line on touch play only where the
// player has a touch screen.
#include "fixture.h"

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

TEST(RulesScreen, ATouchScreenAddsOneLineBelowTheFour)
{
    const auto plain = rules_screen(false);
    const auto touch = rules_screen(true);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(touch.empty());
    EXPECT_FALSE(rows_differ(plain, touch, 0, 240)) << "the four lines changed";
    EXPECT_EQ(white_pixels(plain, 240, 700), 0) << "a line below the four without a touch screen";
    EXPECT_GT(white_pixels(touch, 248, 270), 50) << "no line at y 250 on a touch screen";
    EXPECT_FALSE(rows_differ(plain, touch, 280, WINDOW_HEIGHT)) << "more than one line was added";
}

}  // namespace
}  // namespace qirn_test
