// Drawing the grid: tile kinds, cell positions, the figure's facing, single cells.
#include "fixture.h"

namespace qirn_test {
namespace {

// True when the 15 x 15 square with its top-left at (x, y) is all `colour`, and the pixels just
// outside its left and top edges are not.
::testing::AssertionResult square_at(int x, int y, std::uint32_t colour)
{
    for (int dy = 0; dy < CELL_SIZE; dy++)
        for (int dx = 0; dx < CELL_SIZE; dx++)
            if (drawn(x + dx, y + dy) != colour)
                return ::testing::AssertionFailure() << "pixel (" << x + dx << ", " << y + dy << ") is "
                                                     << std::hex << drawn(x + dx, y + dy);
    // Background squares skip this, since their neighbours are normally background too and would
    // look like an overrun.
    if (colour != BG && (drawn(x - 1, y) == colour || drawn(x, y - 1) == colour))
        return ::testing::AssertionFailure() << "the square reaches beyond (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

struct TileCase {
    char code;
    std::uint32_t colour;
};

class Tiles : public GameFixture, public testing::WithParamInterface<TileCase> {};

// The first index is the row and the second the column, so arr[3][7] lands at x = 25 + 7 * 15 =
// 130 and y = 25 + 3 * 15 = 70. Unequal indexes expose swapped axes, and the two corner cells
// expose a wrong cell pitch.
TEST_P(Tiles, EachCodeDrawsItsTileAtTheCellPosition)
{
    const TileCase c = GetParam();
    std::memset(arr, 0, sizeof arr);  // no cell codes: only the background shows
    arr[0][0] = c.code;
    arr[3][7] = c.code;
    arr[49][49] = c.code;
    output();
    EXPECT_TRUE(square_at(25, 25, c.colour));
    EXPECT_TRUE(square_at(130, 70, c.colour));
    EXPECT_TRUE(square_at(760, 760, c.colour));
    EXPECT_EQ(tile(0, 1), BG);
    EXPECT_EQ(tile(1, 0), BG);
}

// '0' expects RIGHT because the test sets no facing and relies on the one the fixture starts with.
// 'x' and '\0' stand for codes without a tile, which leave the background showing.
INSTANTIATE_TEST_SUITE_P(Codes, Tiles,
                         testing::Values(TileCase{'+', GO}, TileCase{'S', GO}, TileCase{'F', GO},
                                         TileCase{'*', STOP}, TileCase{'0', RIGHT}, TileCase{'x', BG},
                                         TileCase{'\0', BG}));

TEST_F(GameFixture, OutputDrawsTheFigureOnEveryZeroWithTheLatestFacing)
{
    arr[2][2] = '0';
    arr[10][40] = '0';
    const struct {
        const char* word;
        std::uint32_t colour;
    } facings[] = {{"right", RIGHT}, {"left", LEFT}, {"on", ON}, {"under", UNDER}};
    // The grid stays the same between rounds; only the facing word changes, so both figures must
    // follow it on each redraw.
    for (const auto& f : facings) {
        role.diredtion = f.word;
        output();
        EXPECT_EQ(tile(2, 2), f.colour) << f.word;
        EXPECT_EQ(tile(10, 40), f.colour) << f.word;
        EXPECT_EQ(tile(0, 0), STOP);
    }
}

TEST_F(GameFixture, OutputClearsWhatWasDrawnOutsideTheBoard)
{
    // Paints over the side bar area first, so a background pixel there proves that output() wiped
    // the window and not just the board.
    setfillcolor(WHITE);
    solidroundrect(820, 0, 899, 50, 30, 30);
    output();
    EXPECT_EQ(drawn(860, 25), BG);
    EXPECT_EQ(drawn(5, 5), BG);
}

TEST_F(GameFixture, Output2PaintsOneCellAndNothingElse)
{
    std::memset(arr, 0, sizeof arr);
    output();
    const struct {
        char code;
        std::uint32_t colour;
    } codes[] = {{'r', RIGHT}, {'l', LEFT}, {'u', UNDER}, {'o', ON}, {'g', GO}, {'s', STOP}};
    for (const auto& c : codes) {
        // Resets the cell to a known tile, so a code that drew nothing would leave GO behind and
        // fail the check for every colour but GO itself.
        output2(3, 7, 'g');
        output2(3, 7, c.code);
        EXPECT_TRUE(square_at(130, 70, c.colour)) << c.code;
        EXPECT_EQ(tile(3, 6), BG);
        EXPECT_EQ(tile(3, 8), BG);
        EXPECT_EQ(tile(2, 7), BG);
        EXPECT_EQ(tile(4, 7), BG);
    }
    // The passage tile painted here must survive the unknown code that follows.
    output2(3, 7, 'g');
    output2(3, 7, 'x');  // no such draw code
    EXPECT_EQ(tile(3, 7), GO);
    EXPECT_EQ(arr[3][7], '\0');  // it never touches the grid
}

}  // namespace
}  // namespace qirn_test
