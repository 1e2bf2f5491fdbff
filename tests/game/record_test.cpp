// Labyrinths by number (the generator, the arguments), the shortest way, and the store of bests.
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

// ---- the store of bests -------------------------------------------------------------------------

fs::path fresh_data()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(testing::TempDir()) / "qirn-bests" / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    return dir;
}

std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

best_ best(int steps, long long ms)
{
    best_ b;
    b.steps = steps;
    b.ms = ms;
    return b;
}

TEST(Bests, FinishesOneAfterTheOtherKeepTheBetterOfEach)
{
    const fs::path data = fresh_data();
    const fs::path file = data / "qirn" / "bests.txt";
    EXPECT_EQ(bests_file(), file.string());
    best_ before;
    EXPECT_FALSE(keep_best("n7", best(120, 65000), before)) << "the first finish has no earlier best";
    EXPECT_EQ(slurp(file), "qirn bests 1\nn7 120 65000\n");
    EXPECT_TRUE(keep_best("n7", best(130, 61000), before));
    EXPECT_EQ(before.steps, 120);
    EXPECT_EQ(before.ms, 65000);
    EXPECT_TRUE(keep_best("n7", best(125, 70000), before));
    EXPECT_EQ(before.steps, 120);
    EXPECT_EQ(before.ms, 61000);
    EXPECT_FALSE(keep_best("fdeadbeefdeadbeef", best(9, 1000), before)) << "another labyrinth";
    EXPECT_EQ(slurp(file), "qirn bests 1\nfdeadbeefdeadbeef 9 1000\nn7 120 61000\n");
    EXPECT_FALSE(fs::exists(file.string() + ".new")) << "the temporary file is gone";
}

// A store that cannot be read or understood is set aside with a line on stderr, and a fresh one
// begins; the one set aside keeps its bytes.
TEST(Bests, ABadStoreIsSetAsideAndAFreshOneBegins)
{
    const struct {
        const char* name;
        std::string content;  // empty: the store is a folder, which cannot be read as a file
    } cases[] = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"truncated", "qirn bests 1\nn7 120 650"},
        {"a line cut short", "qirn bests 1\nn7 120\n"},
        {"another head", "qirn bests 2\nn7 120 65000\n"},
        {"a negative count", "qirn bests 1\nn7 -1 65000\n"},
        {"an empty file", "\n"},
        {"unreadable", ""},
    };
    for (const auto& c : cases) {
        const fs::path data = fresh_data();
        const fs::path file = data / "qirn" / "bests.txt";
        fs::create_directories(file.parent_path());
        if (c.content.empty())
            fs::create_directories(file / "inside");
        else
            std::ofstream(file, std::ios::binary) << c.content;
        if (!c.content.empty()) std::ofstream(file.string() + ".bad") << "an earlier bad store\n";

        testing::internal::CaptureStderr();
        best_ before;
        EXPECT_FALSE(keep_best("n7", best(200, 90000), before)) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(file.string()), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find(".bad"), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(slurp(file), "qirn bests 1\nn7 200 90000\n") << c.name;
        if (c.content.empty())
            EXPECT_TRUE(fs::is_directory(file.string() + ".bad")) << c.name;
        else
            EXPECT_EQ(slurp(file.string() + ".bad"), c.content) << c.name;
    }
}

// Without a data folder, or where the game's folder cannot be made, there are no bests: nothing
// is written, nothing is told, and nothing fails.
TEST(Bests, AMissingOrUnwritableDataFolderKeepsNoBests)
{
    const fs::path data = fresh_data();
    const std::string folders[] = {(data / "missing").string(), "/proc/self"};
    for (const std::string& folder : folders) {
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        testing::internal::CaptureStderr();
        best_ before;
        EXPECT_FALSE(keep_best("n7", best(1, 1), before)) << folder;
        EXPECT_FALSE(keep_best("n7", best(1, 1), before)) << folder;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << folder;
    }
    EXPECT_FALSE(fs::exists(data / "missing")) << "the user's data folder is not made";
}

}  // namespace
}  // namespace qirn_test
