// The key step: W, S, A, D in this order, clamps, walls, start marks, the finish.
#include "fixture.h"

#include <map>
#include <utility>
#include <vector>

namespace qirn_test {
namespace {

struct Cell {
    int i, j;
    char code;
};

struct MoveCase {
    const char* name;
    std::vector<Cell> cells;    // on a grid of walls
    std::pair<int, int> start;  // the player's row and column
    std::vector<int> keys;      // held during the step
    int result;
    std::pair<int, int> end;
    const char* facing;
    double pause_ms;               // virtual time the step took
    std::vector<Cell> grid_after;  // cells that must hold these codes afterwards
    std::vector<Cell> painted;     // cells repainted by the step: 'g' passage or a figure code
};

std::ostream& operator<<(std::ostream& out, const MoveCase& c) { return out << c.name; }

std::uint32_t colour_of(char draw_code)
{
    switch (draw_code) {
    case 'g': return GO;
    case 'o': return ON;
    case 'u': return UNDER;
    case 'l': return LEFT;
    case 'r': return RIGHT;
    }
    return 0;
}

// clang-format off
const MoveCase cases[] = {
    {"W in row 0 stays and pauses", {{0, 5, '0'}, {1, 5, '+'}}, {0, 5}, {'W'},
     WALK_ON, {0, 5}, "on", 100, {{0, 5, '0'}}, {}},
    {"S in row 49 stays and pauses", {{49, 5, '0'}, {48, 5, '+'}}, {49, 5}, {'S'},
     WALK_ON, {49, 5}, "under", 100, {{49, 5, '0'}}, {}},
    {"A in column 0 stays and pauses", {{5, 0, '0'}, {5, 1, '+'}}, {5, 0}, {'A'},
     WALK_ON, {5, 0}, "left", 100, {{5, 0, '0'}}, {}},
    {"D in column 49 stays and pauses", {{5, 49, '0'}, {5, 48, '+'}}, {5, 49}, {'D'},
     WALK_ON, {5, 49}, "right", 100, {{5, 49, '0'}, {5, 48, '+'}}, {}},
    {"D moves one column right", {{5, 5, '0'}, {5, 6, '+'}}, {5, 5}, {'D'},
     WALK_ON, {5, 6}, "right", 100, {{5, 6, '0'}, {5, 5, '+'}}, {{5, 6, 'r'}, {5, 5, 'g'}}},
    {"a wall ends the frame without pause and later keys are not polled",
     {{5, 5, '0'}, {4, 5, '*'}, {5, 6, '+'}}, {5, 5}, {'W', 'D'},
     WALK_BLOCKED, {5, 5}, "on", 0, {{5, 5, '0'}, {5, 6, '+'}}, {}},
    {"S then a wall with A: S moves, A stops the frame",
     {{5, 5, '0'}, {6, 5, '+'}, {6, 4, '*'}}, {5, 5}, {'S', 'A'},
     WALK_BLOCKED, {6, 5}, "left", 100, {{6, 5, '0'}, {5, 5, '+'}}, {{6, 5, 'u'}, {5, 5, 'g'}}},
    {"W and S held together go up and back in one frame", {{5, 5, '0'}, {4, 5, '+'}}, {5, 5},
     {'W', 'S'}, WALK_ON, {5, 5}, "under", 200, {{5, 5, '0'}, {4, 5, '+'}},
     {{5, 5, 'u'}, {4, 5, 'g'}}},
    {"W and D held together go up then right", {{5, 5, '0'}, {4, 5, '+'}, {4, 6, '+'}}, {5, 5},
     {'W', 'D'}, WALK_ON, {4, 6}, "right", 200, {{4, 6, '0'}, {4, 5, '+'}, {5, 5, '+'}},
     {{4, 6, 'r'}, {4, 5, 'g'}, {5, 5, 'g'}}},
    {"stepping onto S opens the cell behind and hides the figure", {{5, 5, '0'}, {4, 5, 'S'}},
     {5, 5}, {'W'}, WALK_ON, {4, 5}, "on", 100, {{4, 5, 'S'}, {5, 5, '+'}}, {{5, 5, 'g'}}},
    {"stepping off S leaves the S in place", {{4, 5, 'S'}, {3, 5, '+'}}, {4, 5}, {'W'},
     WALK_ON, {3, 5}, "on", 100, {{3, 5, '0'}, {4, 5, 'S'}}, {{3, 5, 'o'}}},
    {"on S at the edge, pressing outward opens the inner neighbour whatever it held",
     {{0, 5, 'S'}, {1, 5, '*'}}, {0, 5}, {'W'}, WALK_ON, {0, 5}, "on", 100,
     {{0, 5, 'S'}, {1, 5, '+'}}, {{1, 5, 'g'}}},
    {"a second '0' as target moves without repainting", {{5, 5, '0'}, {4, 5, '0'}}, {5, 5},
     {'W'}, WALK_ON, {4, 5}, "on", 100, {{5, 5, '0'}, {4, 5, '0'}}, {}},
    {"the finish runs the countdown and leaves 'F'", {{5, 5, '0'}, {5, 6, 'F'}}, {5, 5}, {'D'},
     WALK_FINISHED, {5, 6}, "right", 5000, {{5, 6, 'F'}, {5, 5, '0'}}, {}},
    {"no key held: nothing happens", {{5, 5, '0'}, {4, 5, '+'}}, {5, 5}, {}, WALK_ON, {5, 5},
     "right", 0, {{5, 5, '0'}, {4, 5, '+'}}, {}},
};
// clang-format on

class Movement : public GameFixture, public testing::WithParamInterface<MoveCase> {};

TEST_P(Movement, KeyStep)
{
    const MoveCase& c = GetParam();
    headless::Script script;
    for (int vk : c.keys)
        script.hold_key(vk, 0, 1e9);
    start(std::move(script));
    for (const Cell& cell : c.cells)
        arr[cell.i][cell.j] = cell.code;
    role.x = c.start.first;
    role.y = c.start.second;
    output();
    std::map<std::pair<int, int>, std::uint32_t> before;
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++)
            before[{i, j}] = tile(i, j);
    BeginBatchDraw();

    const double t0 = headless::now_ms();
    const int result = walk();

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(role.x, c.end.first);
    EXPECT_EQ(role.y, c.end.second);
    EXPECT_EQ(role.diredtion, c.facing);
    // Pauses only; a flush inside the countdown may add its pacing wait of under 1/120 s.
    EXPECT_GE(headless::now_ms() - t0, c.pause_ms);
    EXPECT_LT(headless::now_ms() - t0, c.pause_ms + (result == WALK_FINISHED ? 50 : 0.001));
    for (const Cell& cell : c.grid_after)
        EXPECT_EQ(arr[cell.i][cell.j], cell.code) << "cell " << cell.i << "," << cell.j;
    if (result == WALK_FINISHED) return;  // the countdown has repainted the whole window

    auto expected = before;
    for (const Cell& cell : c.painted)
        expected[{cell.i, cell.j}] = colour_of(cell.code);
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++)
            EXPECT_EQ(tile(i, j), (expected[{i, j}])) << "tile " << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(Keys, Movement, testing::ValuesIn(cases));

// The countdown: five texts, one second apart, over the finish picture, each flushed.
TEST_F(GameFixture, FinishScreenShowsFiveTextsOneSecondApart)
{
    solid(fif, WINDOW_WIDTH, 0x204060);
    std::vector<std::vector<std::uint32_t>> frames;
    std::vector<double> times;
    headless::Script script;
    for (int k = 0; k < 5; k++) {
        script.probe(500 + 1000.0 * k, [&] {
            frames.push_back(headless::screen());
            times.push_back(headless::now_ms());
        });
    }
    start(std::move(script));
    solid(fif, WINDOW_WIDTH, 0x204060);
    BeginBatchDraw();
    const int presents = headless::present_count();
    const double t0 = headless::now_ms();
    fif_();
    // Each probe runs at the end of the pause after one text, while that text is on screen.
    EXPECT_EQ(headless::present_count() - presents, 5);
    EXPECT_GE(headless::now_ms() - t0, 5000);
    EXPECT_LT(headless::now_ms() - t0, 5050);
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t k = 0; k < frames.size(); k++) {
        const auto& f = frames[k];
        EXPECT_EQ(f[0], 0x204060u) << "frame " << k;
        EXPECT_EQ(f[899 * 900 + 899], 0x204060u);
        // Black text, blended at its edges: pixels darker than the picture in every channel.
        int dark = 0;
        for (int y = 500; y < 520; y++)
            for (int x = 400; x < 560; x++) {
                const std::uint32_t p = f[y * 900 + x];
                dark += (p >> 16 & 0xFF) < 0x20 && (p >> 8 & 0xFF) < 0x40 && (p & 0xFF) < 0x60;
            }
        EXPECT_GT(dark, 20) << "no text at (400, 500) in frame " << k;
        EXPECT_EQ(f[499 * 900 + 450], 0x204060u) << "text above its top-left";
        if (k > 0) EXPECT_NE(f, frames[k - 1]) << "the text did not change";
    }
}

// The pace of play on the virtual clock: a step is on screen at once, the pause after it only
// sets the pace, every tap is a step, and a held key walks one cell per 100 ms.
class Pacing : public GameFixture {
protected:
    // An open corridor along row 5 with the player at its left end.
    void corridor(headless::Script script)
    {
        start(std::move(script));
        for (int j = 0; j < QIRN_SIZE; j++)
            arr[5][j] = '+';
        arr[5][0] = '0';
        role.x = 5;
        role.y = 0;
        output();
    }
};

TEST_F(Pacing, AStepIsShownBeforeItsPause)
{
    std::uint32_t during_pause = 0;
    headless::Script script;
    script.hold_key('D', 10, 30);
    // The step is made at 10 ms; its pause runs to about 110 ms.
    script.probe(60, [&] {
        const auto& screen = headless::screen();
        during_pause = screen[static_cast<std::size_t>(MARGIN + CELL_SIZE * 5 + 7) * WINDOW_WIDTH + MARGIN +
                              CELL_SIZE * 1 + 7];
    });
    corridor(std::move(script));
    play_until(200);
    EXPECT_EQ(role.y, 1);
    EXPECT_EQ(during_pause, RIGHT) << "the figure is not on screen in its new cell during the pause";
}

struct TapCase {
    const char* name;
    double down_ms, up_ms;  // one tap
    int taps;
};

TEST_F(Pacing, EveryTapIsOneStepAtTheUsualPace)
{
    const TapCase cases[] = {
        {"13 a second", 20, 55, 10},
        {"20 a second", 20, 30, 10},
        {"a press of 1 ms between two frames", 1, 99, 5},
    };
    for (const auto& c : cases) {
        headless::Script script;
        double t = 50;
        for (int k = 0; k < c.taps; k++) {
            script.hold_key('D', t, t + c.down_ms);
            t += c.down_ms + c.up_ms;
        }
        std::vector<double> steps;
        corridor(std::move(script));
        int last = role.y;
        while (headless::now_ms() < t + 100.0 * c.taps + 500) {
            ASSERT_EQ(frame(), FRAME_ON);
            if (role.y != last) steps.push_back(headless::now_ms());
            last = role.y;
        }
        EXPECT_EQ(role.y, c.taps) << c.name;
        for (std::size_t k = 1; k < steps.size(); k++)
            EXPECT_GT(steps[k] - steps[k - 1], 99.9) << c.name << ": steps " << k - 1 << " and " << k;
    }
}

TEST_F(Pacing, AHeldKeyWalksOneCellPer100MsAfterTheWalkDelay)
{
    headless::Script script;
    script.hold_key('D', 0, 1000);
    corridor(std::move(script));
    play_until(1500);
    EXPECT_EQ(role.y, 9) << "one step at 0 ms, then walking from 250 ms: 250, 350, ... 950 ms";
}

struct WallCase {
    const char* name;
    std::vector<headless::Script::KeyHold> holds;
};

// A key held into a wall (past the walk's delay) ends each frame at once, without its pause or
// flush; the next frame waits for input or for the next sixtieth of a second, so the loop does not
// spin: at most 60 frames in a second of play, and the screen as it was.
TEST_F(Pacing, AKeyHeldIntoAWallRunsAtMostSixtyFramesASecond)
{
    const WallCase cases[] = {
        {"W into the wall above", {{'W', 0, 2000}}},
        {"W into the wall, then D pressed (never polled while W blocks)", {{'W', 0, 2000}, {'D', 500, 600}}},
        {"W into the wall, with D held all along", {{'W', 0, 2000}, {'D', 0, 2000}}},
    };
    for (const auto& c : cases) {
        headless::Script script;
        for (const auto& h : c.holds)
            script.hold_key(h.vk, h.from_ms, h.to_ms);
        corridor(std::move(script));
        play_until(400);  // W walks (into the wall) from 250 ms on
        plat::present_pending();
        const std::vector<std::uint32_t> shown = headless::screen();
        const int presents = headless::present_count();
        const int row = role.x, col = role.y;
        // Frames whose work ran within the second (a frame's wait comes first).
        int frames = 0;
        const double from = headless::now_ms();
        while (frames < 10000) {
            ASSERT_EQ(frame(), FRAME_ON);
            if (headless::now_ms() > from + 1000) break;
            ++frames;
        }
        EXPECT_LE(frames, 60) << c.name;
        EXPECT_GE(frames, 30) << c.name << ": the loop waited longer than a display interval";
        EXPECT_EQ(role.x, row) << c.name;
        EXPECT_EQ(role.y, col) << c.name;
        EXPECT_EQ(headless::present_count(), presents) << c.name << ": a blocked frame was shown";
        EXPECT_TRUE(headless::screen() == shown) << c.name;
    }
}

}  // namespace
}  // namespace qirn_test
