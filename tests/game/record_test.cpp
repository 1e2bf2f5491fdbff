// Labyrinths by number (the generator, the arguments) and the shortest way.
#include "fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qirn_test {
namespace {

namespace fs = std::filesystem;

// ---- the generator and the table of labyrinths ----------------------------------------------

// The digest the shared table holds: FNV-1a over the cells, '#' for a wall, '.' for the rest.
std::string wall_digest()
{
    unsigned long long h = 14695981039346656037ull;
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++)
            h = (h ^ static_cast<unsigned char>(arr[i][j] == '*' ? '#' : '.')) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", h);
    return text;
}

std::vector<std::pair<unsigned, std::string>> labyrinth_table()
{
    std::ifstream in(QIRN_LABYRINTH_TABLE);
    std::vector<std::pair<unsigned, std::string>> table;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        unsigned long long seed = 0;
        std::string digest;
        fields >> seed >> digest;
        table.push_back({static_cast<unsigned>(seed), digest});
    }
    return table;
}

TEST(LabyrinthNumber, EveryNumberOfTheTableMakesItsLabyrinth)
{
    const auto table = labyrinth_table();
    ASSERT_GE(table.size(), 5u) << QIRN_LABYRINTH_TABLE;
    for (const auto& [seed, digest] : table) {
        pl_seed(seed);
        start_marks();
        EXPECT_EQ(wall_digest(), digest) << "labyrinth " << seed;
        EXPECT_EQ(number, seed);
    }
}

// The classic generator's own sequence for seed 1, and its range.
TEST(LabyrinthNumber, GeneratorIsTheClassicLinearCongruentialOne)
{
    srand_(1);
    const int first[5] = {16838, 5758, 10113, 17515, 31051};
    for (int v : first)
        EXPECT_EQ(rand_(), v);
    srand_(4294967295u);
    for (int k = 0; k < 10000; k++) {
        const int v = rand_();
        ASSERT_TRUE(v >= 0 && v <= RAND_MAX_) << v;
    }
}

// A start without a number seeds with the calendar time in seconds.
TEST(LabyrinthNumber, PlSeedsWithTheTimeInSeconds)
{
    headless::Script script;
    script.unix_time = 1765872000;
    headless::install(std::move(script));
    pl();
    EXPECT_EQ(number, 1765872000);
    const std::string timed = wall_digest();
    pl_seed(1765872000);
    EXPECT_EQ(wall_digest(), timed);
}

TEST(LabyrinthNumber, ArgumentsNameANumberTheDayOrAFile)
{
    headless::Script script;
    script.unix_time = 1765900000;  // 15:46:40 UTC on a day that began at 1765843200
    headless::install(std::move(script));
    const struct {
        std::string arg;
        int kind;
        unsigned seed;
    } cases[] = {
        {"--labyrinth=0", ARG_NUMBER, 0},
        {"--labyrinth=1765872000", ARG_NUMBER, 1765872000},
        {"--labyrinth=4294967295", ARG_NUMBER, 4294967295u},
        {"--labyrinth=000000000000000042", ARG_NUMBER, 42},
        {"--daily", ARG_DAILY, 1765843200},
        {"--labyrinth=abc", ARG_BAD, 0},
        {"--labyrinth=-1", ARG_BAD, 0},
        {"--labyrinth=4294967296", ARG_BAD, 0},
        {"--labyrinth=99999999999999999999", ARG_BAD, 0},
        {"--labyrinth=", ARG_BAD, 0},
        {"--labyrinth=12x", ARG_BAD, 0},
        {"--labyrinth=+5", ARG_BAD, 0},
        {"--labyrinth= 5", ARG_BAD, 0},
        // Only these two forms are options; everything else is a file, also with "--".
        {"--labyrinth", ARG_FILE, 0},
        {"--labyrinth 5", ARG_FILE, 0},
        {"--Daily", ARG_FILE, 0},
        {"--daily=1", ARG_FILE, 0},
        {"maze.mma", ARG_FILE, 0},
    };
    for (const auto& c : cases) {
        unsigned seed = 0;
        std::string message;
        EXPECT_EQ(arg_kind(c.arg, seed, message), c.kind) << c.arg;
        if (c.kind == ARG_NUMBER || c.kind == ARG_DAILY) EXPECT_EQ(seed, c.seed) << c.arg;
        if (c.kind == ARG_BAD) {
            EXPECT_NE(message.find("\"" + c.arg.substr(12) + "\""), std::string::npos) << message;
            EXPECT_NE(message.find("0 to 4294967295"), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "") << c.arg;
        }
    }
}

// ---- the shortest way ---------------------------------------------------------------------------

TEST(ShortestWay, CountsTheFewestStepsFromTheStartToTheNearestFinish)
{
    const struct {
        const char* name;
        std::vector<std::string> rows;  // the top-left of the grid; the rest is wall
        int way;
    } cases[] = {
        {"straight", {"0++F"}, 3},
        {"around a wall", {"0+*F", "++++"}, 5},
        {"the nearer of two finishes", {"0+++++F", "+", "F"}, 2},
        {"walled off", {"0+*F", "+**+"}, -1},
        {"through start marks and a second figure", {"0S0F"}, 3},
        {"next to the finish", {"0F"}, 1},
    };
    for (const auto& c : cases) {
        std::memset(arr, '*', sizeof arr);
        for (std::size_t i = 0; i < c.rows.size(); i++)
            for (std::size_t j = 0; j < c.rows[i].size(); j++)
                arr[i][j] = c.rows[i][j];
        start_x = 0;
        start_y = 0;
        EXPECT_EQ(shortest_way(), c.way) << c.name;
    }
    // Every generated labyrinth has a way, and none shorter than the corner-to-corner distance.
    for (unsigned seed = 0; seed < 50; seed++) {
        pl_seed(seed);
        start_marks();
        start_x = 0;
        start_y = 0;
        const int way = shortest_way();
        EXPECT_GE(way, 98) << "labyrinth " << seed;
        EXPECT_EQ(way % 2, 0) << "labyrinth " << seed;
    }
}

// The way itself: it starts at the figure, every step goes to a neighbour that is no wall, it
// ends at an 'F', and it is as long as the fewest steps counted by hand.
TEST(ShortestWay, ThePathIsAShortestOneAndEndsAtTheFinish)
{
    const struct {
        const char* name;
        std::vector<std::string> rows;
        int from_x, from_y;
        int length;  // -1: no way
    } cases[] = {
        {"a corridor", {"0+++++++F"}, 0, 0, 8},
        {"a field", {"0+++++", "++++++", "++++++", "+++++F"}, 0, 0, 8},
        {"a field from its middle", {"++++++", "++0+++", "++++++", "+++++F"}, 1, 2, 5},
        {"around walls", {"0+*+++", "+**+*+", "++++*F"}, 0, 0, 11},
        {"no way", {"0+*F"}, 0, 0, -1},
        {"standing on the finish: the next one", {"F++F"}, 0, 0, 3},
    };
    for (const auto& c : cases) {
        std::memset(arr, '*', sizeof arr);
        for (std::size_t i = 0; i < c.rows.size(); i++)
            for (std::size_t j = 0; j < c.rows[i].size(); j++)
                arr[i][j] = c.rows[i][j];
        const std::vector<int> path = way_from(c.from_x, c.from_y);
        if (c.length < 0) {
            EXPECT_TRUE(path.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(static_cast<int>(path.size()), c.length + 1) << c.name;
        EXPECT_EQ(path.front(), c.from_x * QIRN_SIZE + c.from_y) << c.name;
        EXPECT_EQ(arr[path.back() / QIRN_SIZE][path.back() % QIRN_SIZE], 'F') << c.name;
        for (std::size_t k = 1; k < path.size(); k++) {
            const int a = path[k - 1], b = path[k];
            const int d = std::abs(a / QIRN_SIZE - b / QIRN_SIZE) + std::abs(a % QIRN_SIZE - b % QIRN_SIZE);
            EXPECT_EQ(d, 1) << c.name << ": step " << k << " is no step to a neighbour";
            EXPECT_NE(arr[b / QIRN_SIZE][b % QIRN_SIZE], '*') << c.name << ": step " << k << " enters a wall";
        }
    }
    // Generated labyrinths: the way from the start is as long as the count says.
    for (unsigned seed = 100; seed < 110; seed++) {
        pl_seed(seed);
        start_marks();
        start_x = start_y = 0;
        const std::vector<int> path = way_from(0, 0);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(static_cast<int>(path.size()) - 1, shortest_way());
        EXPECT_EQ(path.back(), 49 * QIRN_SIZE + 49);
    }
}

}  // namespace
}  // namespace qirn_test
