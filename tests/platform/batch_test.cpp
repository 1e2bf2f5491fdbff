// Presenting: batch drawing, the changed-rectangle diff, drawing outside batch mode and pacing.
#include "core.h"
#include "graphics.h"
#include "headless.h"
#include "system.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

namespace {

class Presenting : public testsupport::OpenWindow {
protected:
    static bool screen_matches_framebuffer()
    {
        const auto& screen = headless::screen();
        return std::equal(screen.begin(), screen.end(), plat::framebuffer());
    }
    // The game's side bar, as one frame draws it.
    static void draw_buttons()
    {
        const COLORREF fills[] = {RED, YELLOW, GREEN, WHITE, LIGHTMAGENTA, WHITE, LIGHTMAGENTA};
        setbkmode(TRANSPARENT);
        settextcolor(BLACK);
        for (int i = 0; i < 7; ++i) {
            setfillcolor(fills[i]);
            solidroundrect(820, 50 * i, 899, 50 * i + 50, 30, 30);
            outtextxy(850, 50 * i + 15, "Save");
        }
    }
};

TEST_F(Presenting, BatchShowsNothingUntilFlushOrPause)
{
    BeginBatchDraw();
    const int before = headless::present_count();
    const auto shown = headless::screen();
    draw_buttons();
    ExMessage m;
    peekmessage(&m);
    sys::sleep_ms(0);
    EXPECT_EQ(headless::present_count(), before + 1) << "a pause shows what was drawn before it";
    EXPECT_GT(headless::last_present_changed_pixels(), 7 * 40 * 40);
    EXPECT_TRUE(screen_matches_framebuffer());

    const auto after_pause = headless::screen();
    solidroundrect(0, 0, 100, 100, 10, 10);
    peekmessage(&m);  // other calls inside batch mode do not present
    EXPECT_EQ(headless::present_count(), before + 1);
    EXPECT_EQ(headless::screen(), after_pause);
    sys::sleep_ms(100);
    EXPECT_EQ(headless::present_count(), before + 2);
    sys::sleep_ms(100);
    EXPECT_EQ(headless::present_count(), before + 2) << "a pause with nothing new presents nothing";

    FlushBatchDraw();
    EXPECT_EQ(headless::last_present_changed_pixels(), 0);
    EXPECT_TRUE(screen_matches_framebuffer());
    EndBatchDraw();
}

TEST_F(Presenting, IdenticalRedrawPresentsNoChangedPixels)
{
    BeginBatchDraw();
    draw_buttons();
    FlushBatchDraw();
    draw_buttons();
    FlushBatchDraw();
    EXPECT_EQ(headless::last_present_changed_pixels(), 0);

    // One changed button: only its pixels are handed over.
    setfillcolor(LIGHTGRAY);
    solidroundrect(820, 100, 899, 150, 30, 30);
    FlushBatchDraw();
    EXPECT_GT(headless::last_present_changed_pixels(), 0);
    EXPECT_LE(headless::last_present_changed_pixels(), 80 * 51);
    EXPECT_TRUE(screen_matches_framebuffer());
    EndBatchDraw();
}

TEST_F(Presenting, ScatteredChangesAllReachTheScreen)
{
    BeginBatchDraw();
    setfillcolor(WHITE);
    const int spots[][2] = {{0, 0}, {899, 0}, {450, 450}, {0, 899}, {899, 899}, {10, 11}};
    for (const auto& s : spots)
        solidroundrect(s[0], s[1], s[0], s[1], 0, 0);
    FlushBatchDraw();
    EXPECT_EQ(headless::last_present_changed_pixels(), 6);
    EXPECT_TRUE(screen_matches_framebuffer());

    // A small change, then a larger one over it, then one far away.
    setfillcolor(GREEN);
    solidroundrect(10, 11, 10, 11, 0, 0);
    solidroundrect(0, 0, 99, 99, 0, 0);
    solidroundrect(500, 500, 509, 509, 0, 0);
    FlushBatchDraw();
    EXPECT_EQ(headless::last_present_changed_pixels(), 100 * 100 + 100);
    EXPECT_TRUE(screen_matches_framebuffer());
    EndBatchDraw();
}

// Rows lit for the first time, and lit rows that turn black again, in parts and whole: every
// change reaches the screen, and only the changed pixels are handed over; also where the program
// idled in between (its spare time prepares the copy of what was shown).
TEST_F(Presenting, RowsLitAndDarkenedAgainReachTheScreen)
{
    struct Step {
        int left, top, right, bottom;
        COLORREF fill;
        std::int64_t changed;
    };
    const Step steps[] = {
        {100, 10, 109, 19, WHITE, 100},   // rows never lit before
        {0, 10, 899, 12, BLACK, 30},      // part of them black again, the rest of those rows too
        {895, 0, 899, 899, GREEN, 4500},  // the right edge of every row
        {100, 13, 109, 19, BLACK, 70},    // the first box gone
        {0, 0, 899, 899, BLACK, 4500},    // all black again
        {0, 0, 0, 0, WHITE, 1},           // one pixel of a row lit before
    };
    for (const bool idled : {false, true}) {
        initgraph(900, 900);
        BeginBatchDraw();
        for (const Step& st : steps) {
            setfillcolor(st.fill);
            solidroundrect(st.left, st.top, st.right, st.bottom, 0, 0);
            FlushBatchDraw();
            EXPECT_EQ(headless::last_present_changed_pixels(), st.changed) << st.left << "," << st.top;
            EXPECT_TRUE(screen_matches_framebuffer()) << st.left << "," << st.top;
            if (idled) FlushBatchDraw();  // nothing new
        }
        EndBatchDraw();
    }
}

// A frame that ends without a flush (a key held against a wall) makes the next batch wait for
// input; one that cleared the window began a screen of its own (the rules, opened by an action
// with no further input), and that screen's batch goes on at once.
TEST_F(Presenting, AScreenBegunInAnUnflushedFrameIsNotHeldBack)
{
    BeginBatchDraw();
    draw_buttons();
    FlushBatchDraw();
    BeginBatchDraw();
    draw_buttons();
    double t = headless::now_ms();
    BeginBatchDraw();
    EXPECT_GE(headless::now_ms() - t, 10.0) << "a frame that showed nothing ran again at once";
    draw_buttons();
    cleardevice();
    outtextxy(50, 50, "   Game Rules");
    t = headless::now_ms();
    BeginBatchDraw();
    EXPECT_EQ(headless::now_ms(), t) << "the screen waited before its first frame";
    FlushBatchDraw();
    EXPECT_TRUE(screen_matches_framebuffer());
    EndBatchDraw();
}

TEST_F(Presenting, OutsideBatchDrawingReachesTheWindowWithoutAFlush)
{
    // The first present after an interval shows everything pending, without waiting.
    sys::sleep_ms(20);
    setfillcolor(WHITE);
    solidroundrect(0, 0, 9, 9, 0, 0);
    EXPECT_TRUE(screen_matches_framebuffer());

    // Within the same interval drawing waits for the next present ...
    const double t = headless::now_ms();
    solidroundrect(20, 0, 29, 9, 0, 0);
    EXPECT_FALSE(screen_matches_framebuffer());
    EXPECT_EQ(headless::now_ms(), t) << "never waits outside batch mode";
    // ... which a blocking call brings about.
    sys::sleep_ms(1);
    EXPECT_TRUE(screen_matches_framebuffer());
}

TEST_F(Presenting, EndBatchDrawPresentsAndLeavesBatchMode)
{
    BeginBatchDraw();
    BeginBatchDraw();  // a second Begin changes nothing
    setfillcolor(WHITE);
    solidroundrect(0, 0, 9, 9, 0, 0);
    EXPECT_FALSE(screen_matches_framebuffer());
    EndBatchDraw();
    EXPECT_TRUE(screen_matches_framebuffer());
    sys::sleep_ms(10);
    solidroundrect(20, 0, 29, 9, 0, 0);
    EXPECT_TRUE(screen_matches_framebuffer());
}

TEST_F(Presenting, FlushWaitsForTheRestOfTheDisplayInterval)
{
    BeginBatchDraw();
    FlushBatchDraw();
    const double t0 = headless::now_ms();
    FlushBatchDraw();
    EXPECT_NEAR(headless::now_ms() - t0, 1000.0 / 120, 0.002);
    FlushBatchDraw();
    EXPECT_NEAR(headless::now_ms() - t0, 2000.0 / 120, 0.004);

    // After a long pause the next flush does not wait at all.
    sys::sleep_ms(100);
    const double t1 = headless::now_ms();
    FlushBatchDraw();
    EXPECT_EQ(headless::now_ms(), t1);

    // Part of an interval passed: only the rest is waited.
    sys::sleep_ms(3);
    FlushBatchDraw();
    EXPECT_NEAR(headless::now_ms() - t1, 1000.0 / 120, 0.002);
    EndBatchDraw();
}

TEST_F(Presenting, PacingCanBeSwitchedOff)
{
    plat::set_pacing(false);
    BeginBatchDraw();
    const double t0 = headless::now_ms();
    for (int i = 0; i < 10; ++i)
        FlushBatchDraw();
    EXPECT_EQ(headless::now_ms(), t0);
    EndBatchDraw();
}

}  // namespace
