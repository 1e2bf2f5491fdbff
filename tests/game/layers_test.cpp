// The layers over the board: the way shown to 'F' and the trail. Both are drawn over the tiles and
// never touch the grid.
#include "fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace qirn_test {
namespace {

constexpr std::uint32_t WAY = 0xFF00FF;    // the way's mark, as drawn (0x00RRGGBB)
constexpr std::uint32_t TRAIL = 0x707070;  // the trail's mark

class Layers : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        layers_reset();
        trail_on = false;
        way_shown = false;
    }

    // The top-left of the grid as given, the rest walls; the figure where '0' stands.
    void grid(const std::vector<std::string>& rows)
    {
        std::memset(arr, '*', sizeof arr);
        lay_rows(rows);
        output();
    }

    // The cells whose middle shows `colour`.
    std::vector<int> cells_showing(std::uint32_t colour)
    {
        std::vector<int> cells;
        for (int i = 0; i < QIRN_SIZE; i++)
            for (int j = 0; j < QIRN_SIZE; j++)
                if (tile(i, j) == colour) cells.push_back(i * QIRN_SIZE + j);
        return cells;
    }
};

TEST_F(Layers, TheWayShownIsAShortestOneToTheFinishAndLeavesTheGridAlone)
{
    const struct {
        const char* name;
        std::vector<std::string> rows;
        int length;  // -1: no way
    } cases[] = {
        {"a corridor", {"0+++++++F"}, 8},
        {"a field", {"++++++", "++0+++", "++++++", "+++++F"}, 5},
        {"a way around walls", {"0+*+++", "+**+*+", "++++*F"}, 11},
        {"no way", {"0+*F"}, -1},
    };
    for (const auto& c : cases) {
        SetUp();
        grid(c.rows);
        char before[QIRN_SIZE][QIRN_SIZE];
        std::memcpy(before, arr, sizeof arr);
        show_way();
        EXPECT_EQ(std::memcmp(before, arr, sizeof arr), 0) << c.name << ": the grid changed";
        const std::vector<int> marked = cells_showing(WAY);
        if (c.length < 0) {
            EXPECT_TRUE(marked.empty()) << c.name;
            EXPECT_FALSE(way_shown) << c.name << ": nothing was shown";
            EXPECT_EQ(headless::said_texts().back(), "No way leads to F from here.") << c.name;
            continue;
        }
        EXPECT_TRUE(way_shown) << c.name;
        // Every cell of the way but the figure's own shows the mark, and no other cell does.
        ASSERT_EQ(static_cast<int>(marked.size()), c.length) << c.name;
        int finish = 0;
        for (int at : marked) {
            const int i = at / QIRN_SIZE, j = at % QIRN_SIZE;
            EXPECT_NE(arr[i][j], '*') << c.name;
            finish += arr[i][j] == 'F';
            // Each marked cell touches the figure or another marked cell.
            int next = 0;
            for (int other : marked)
                next += std::abs(other / QIRN_SIZE - i) + std::abs(other % QIRN_SIZE - j) == 1;
            next += std::abs(role.x - i) + std::abs(role.y - j) == 1;
            EXPECT_GE(next, 1) << c.name << ": a mark apart from the way at " << i << "," << j;
        }
        EXPECT_EQ(finish, 1) << c.name << ": the way does not end at F";
        EXPECT_EQ(tile(role.x, role.y), RIGHT) << c.name << ": the figure is covered";

        // Drawn again with the board (Refresh), and taken off by a second G.
        output();
        EXPECT_EQ(static_cast<int>(cells_showing(WAY).size()), c.length) << c.name;
        show_way();
        EXPECT_TRUE(cells_showing(WAY).empty()) << c.name;
        EXPECT_TRUE(way_shown) << c.name << ": a way once shown stays shown for the run";
        EXPECT_EQ(std::memcmp(before, arr, sizeof arr), 0) << c.name;
    }
}

// A step with the way shown: the way leads on from the figure's new cell, and a cell left off
// it shows its tile again.
TEST_F(Layers, TheWayFollowsTheFigure)
{
    grid({"+++++", "+0+++", "+++++", "++++F"});
    show_way();
    EXPECT_EQ(cells_showing(WAY).size(), 5u);
    // The figure steps up and left, away from F.
    arr[1][1] = '+';
    arr[0][1] = '0';
    role.x = 0;
    output2(1, 1, 'g');
    output2(0, 1, 'o');
    layer_moved(1, 1);
    const std::vector<int> marked = cells_showing(WAY);
    EXPECT_EQ(marked.size(), 6u) << "the way from (0, 1) to (3, 4) is 6 steps";
    EXPECT_EQ(tile(0, 1), ON) << "the figure is covered";
    for (int at : marked)
        EXPECT_NE(arr[at / QIRN_SIZE][at % QIRN_SIZE], '0');
}

TEST_F(Layers, TheTrailIsOffUntilAskedAndMarksTheCellsLeft)
{
    grid({"0++++F"});
    for (int j = 1; j <= 3; j++) {  // three steps right, as movement makes them
        arr[0][j - 1] = '+';
        arr[0][j] = '0';
        role.y = j;
        output2(0, j - 1, 'g');
        output2(0, j, 'r');
        layer_moved(0, j - 1);
    }
    EXPECT_TRUE(cells_showing(TRAIL).empty()) << "the trail is off by default";
    toggle_trail();
    EXPECT_EQ(cells_showing(TRAIL), (std::vector<int>{0, 1, 2}));
    output();
    EXPECT_EQ(cells_showing(TRAIL), (std::vector<int>{0, 1, 2})) << "not drawn again with the board";
    EXPECT_EQ(std::string(arr[0], 6), "+++0+F") << "the grid holds no trail";
    toggle_trail();
    EXPECT_TRUE(cells_showing(TRAIL).empty());
    EXPECT_EQ(tile(0, 1), GO);
}

}  // namespace
}  // namespace qirn_test
