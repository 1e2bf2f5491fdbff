// Labyrinth generation over many fixed seeds: the carve alone, then the finished grid.
#include "grid_search.h"
#include "qirn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool open_cell(int i, int j) { return arr[i][j] != '*'; }

int count(char code)
{
    int n = 0;
    for (auto& row : arr)
        for (char c : row)
            n += c == code;
    return n;
}

// Adjacent pairs of open cells: a connected set of n open cells is a tree (one path between any
// two) exactly when it has n - 1 such pairs.
int open_pairs()
{
    int n = 0;
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++) {
            if (!open_cell(i, j)) continue;
            if (i + 1 < QIRN_SIZE && open_cell(i + 1, j)) n++;
            if (j + 1 < QIRN_SIZE && open_cell(i, j + 1)) n++;
        }
    return n;
}

class Generation : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        std::memset(arr, 0, sizeof arr);
        pl_reset();
        srand_(GetParam());
        pl_carve();
    }
};

TEST_P(Generation, CarveMakesASpanningTreeOverTheRooms)
{
    EXPECT_EQ(count('+'), 1249);
    EXPECT_EQ(count('*'), 1251);
    for (int k = 0; k < QIRN_SIZE; k++) {
        EXPECT_EQ(arr[0][k], '*') << "row 0, column " << k;
        EXPECT_EQ(arr[k][0], '*') << "column 0, row " << k;
    }
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++) {
            if (i % 2 == 1 && j % 2 == 1) EXPECT_EQ(arr[i][j], '+') << "room " << i << "," << j;
            if (i % 2 == 0 && j % 2 == 0) EXPECT_EQ(arr[i][j], '*') << "pillar " << i << "," << j;
        }
    const auto seen = qirn_test::search_grid(25, 25);
    int reached = 0;
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++)
            reached += seen.reached(i, j);
    EXPECT_EQ(reached, 1249);
    EXPECT_EQ(open_pairs(), 1248);
}

TEST_P(Generation, OpeningsAndStartMarksKeepEveryOpenCellReachable)
{
    pl_open();
    for (auto& row : arr)
        for (char c : row)
            ASSERT_TRUE(c == '*' || c == '+') << "generator wrote '" << c << "'";
    start_marks();
    EXPECT_EQ(arr[0][0], '0');
    EXPECT_EQ(arr[49][49], 'F');
    EXPECT_EQ(count('0'), 1);
    EXPECT_EQ(count('S'), 0);
    const auto seen = qirn_test::search_grid(0, 0);
    EXPECT_TRUE(seen.reached(49, 49));
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++)
            if (open_cell(i, j)) EXPECT_TRUE(seen.reached(i, j)) << "cut off: " << i << "," << j;
}

TEST_P(Generation, DrawsExactly5016Values)
{
    pl_open();
    std::vector<int> after_generation;
    for (int k = 0; k < 8; k++)
        after_generation.push_back(rand_());

    srand_(GetParam());
    for (int k = 0; k < 5016; k++)
        rand_();
    std::vector<int> after_bare_draws;
    for (int k = 0; k < 8; k++)
        after_bare_draws.push_back(rand_());
    EXPECT_EQ(after_generation, after_bare_draws);
}

TEST_P(Generation, SameSeedSameLabyrinth)
{
    pl_open();
    char first[QIRN_SIZE][QIRN_SIZE];
    std::memcpy(first, arr, sizeof arr);
    pl_reset();
    srand_(GetParam());
    pl_carve();
    pl_open();
    EXPECT_EQ(std::memcmp(first, arr, sizeof arr), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Generation, testing::Range(0u, 200u, 1u));

// The ten (edge, pos) draws of the openings for a seed, replayed after the carve's draws.
std::vector<std::pair<int, int>> openings_for(unsigned seed)
{
    srand_(seed);
    for (int k = 0; k < 4 * 1249; k++)
        rand_();
    std::vector<std::pair<int, int>> openings;
    for (int k = 0; k < 10; k++) {
        const int edge = rand_() % 4;
        const int pos = rand_() % 50;
        openings.push_back({edge, pos});
    }
    return openings;
}

// Row 0 and column 0 are wall after the carve, so (0, 1) can open only through a top opening
// at pos 1 and (1, 0) only through a left one at pos 1. An opening at the start corner (top or
// left, pos 0) must open nothing but the corner.
TEST(BorderOpenings, StartCornerOpeningsOpenOnlyTheCorner)
{
    int corner_openings = 0;
    for (unsigned seed = 0; seed < 2000; seed++) {
        const auto openings = openings_for(seed);
        bool top_1 = false, left_1 = false;
        for (auto [edge, pos] : openings) {
            top_1 |= edge == 0 && pos == 1;
            left_1 |= edge == 3 && pos == 1;
            corner_openings += (edge == 0 || edge == 3) && pos == 0;
        }
        pl_reset();
        srand_(seed);
        pl_carve();
        pl_open();
        EXPECT_EQ(arr[0][1] == '+', top_1) << "seed " << seed;
        EXPECT_EQ(arr[1][0] == '+', left_1) << "seed " << seed;
    }
    EXPECT_GT(corner_openings, 0) << "no seed exercised an opening at the start corner";
}

// A right or bottom opening at pos 49 opens only (49, 49); (48, 49) and (49, 48) are connectors
// or pillars decided by the carve, so they must be unchanged by such an opening.
TEST(BorderOpenings, FinishCornerOpeningsOpenOnlyTheCorner)
{
    int corner_openings = 0;
    for (unsigned seed = 0; seed < 2000; seed++) {
        const auto openings = openings_for(seed);
        bool touches_neighbours = false, corner = false;
        for (auto [edge, pos] : openings) {
            corner |= (edge == 1 || edge == 2) && pos == 49;
            // Openings that may legitimately open (48, 49) or (49, 48).
            touches_neighbours |= (edge == 1 && pos == 48) || (edge == 2 && pos == 48);
        }
        if (!corner || touches_neighbours) continue;
        corner_openings++;
        pl_reset();
        srand_(seed);
        pl_carve();
        const char carved_48_49 = arr[48][49], carved_49_48 = arr[49][48];
        pl_open();
        EXPECT_EQ(arr[49][49], '+') << "seed " << seed;
        EXPECT_EQ(arr[48][49], carved_48_49) << "seed " << seed;
        EXPECT_EQ(arr[49][48], carved_49_48) << "seed " << seed;
    }
    EXPECT_GT(corner_openings, 0);
}

}  // namespace
