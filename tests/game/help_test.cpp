// Whole games (the game's main on the headless backend, in a child process each) with the help
// the game offers: G shows the way, T the trail, K hides the times, Run and Shift run; a run that
// was shown the way keeps no best.
#include "child_run.h"
#include "headless.h"
#include "qirn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t MAGENTA = 0xFF00FF;  // the way's mark
constexpr std::uint32_t GREY = 0x707070;     // the trail's mark

// What a game left: its summary lines and share text, and the middles of the first row's cells
// as shown at the probe.
struct Left {
    char line[8][96] = {};
    int lines = 0;
    char share[160] = {};
    std::uint32_t row0[12] = {};
    int x = -1, y = -1;  // where the figure stood at the probe

    void take()
    {
        const auto& l = headless::summary_lines();
        lines = static_cast<int>(l.size());
        for (int k = 0; k < lines && k < 8; k++)
            std::strncpy(line[k], l[k].c_str(), sizeof line[k] - 1);
        std::strncpy(share, headless::summary_share().c_str(), sizeof share - 1);
    }
    void look()
    {
        const auto& screen = headless::screen();
        for (int j = 0; j < 12; j++)
            row0[j] = screen[static_cast<std::size_t>(MARGIN + 7) * 900 + MARGIN + CELL_SIZE * j + 7];
        x = role.x;
        y = role.y;
    }
};

// The top-left rows as given, the rest walls, as a labyrinth file.
std::string labyrinth(const std::vector<std::string>& rows)
{
    std::string text;
    for (int i = 0; i < QIRN_SIZE; i++) {
        std::string row(QIRN_SIZE, '*');
        if (i < static_cast<int>(rows.size())) row.replace(0, rows[i].size(), rows[i]);
        text += row + " \r\n";
    }
    return text;
}

class Help : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Of this process's own: other test runs on the machine may run these tests too.
        root = fs::path(testing::TempDir()) / ("qirn-help-" + std::to_string(::getpid())) / info->name();
        fs::remove_all(root);
        fs::create_directories(root / "game");
        fs::create_directories(root / "data");
        fs::copy(QIRN_GAME_STAGE "/other_image", root / "game" / "other_image", fs::copy_options::recursive);
        fs::copy(QIRN_GAME_STAGE "/role", root / "game" / "role", fs::copy_options::recursive);
    }

    // Plays the file with the script; the rules screen is closed at 100 ms.
    testsupport::ChildRun<Left> play(const std::vector<std::string>& rows,
                                     const std::function<void(headless::Script&, Left&)>& script_for)
    {
        const fs::path file = root / "game" / "maze.mma";
        std::ofstream(file, std::ios::binary) << labyrinth(rows);
        const std::string exe = (root / "game" / QIRN_GAME_NAME).string();
        const fs::path data = root / "data";
        return testsupport::run_in_child<Left>(headless::Script{}, [&](Left& left) {
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            headless::Script s;
            s.limit_ms = 60'000;
            s.mouse_move(100, 100, 750);
            s.left_down(120, 100, 750);
            script_for(s, left);
            headless::install(std::move(s));
            headless::set_program_path(exe);
            std::string args[2] = {exe, file.string()};
            char* argv[3] = {args[0].data(), args[1].data(), nullptr};
            const int status = qirn_main(2, argv);
            left.take();
            return status;
        });
    }

    std::string store() const
    {
        std::ifstream in(root / "data" / "qirn" / "bests.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void TearDown() override { fs::remove_all(root.parent_path()); }

    fs::path root;
};

bool has_line(const Left& l, const std::string& text)
{
    for (int k = 0; k < l.lines && k < 8; k++)
        if (text == l.line[k]) return true;
    return false;
}

// G, or the front end's Way action, draws the way; the finish then says so and keeps no best;
// the same labyrinth finished without it keeps one.
TEST_F(Help, AWayShownKeepsNoBest)
{
    for (const bool by_action : {false, true}) {
        SetUp();
        auto shown = play({"0++++++F"}, [&](headless::Script& s, Left& l) {
            if (by_action)
                s.post_action(500, BAR_COUNT);  // the first action after the bar's: Way
            else
                s.hold_key('G', 500, 600);
            s.probe(800, [&l] { l.look(); });
            for (int k = 0; k < 7; k++)
                s.hold_key('D', 1000 + 200 * k, 1100 + 200 * k);
        });
        ASSERT_EQ(shown.exit_status, 0) << shown.err;
        for (int j = 1; j <= 7; j++)
            EXPECT_EQ(shown.data.row0[j], MAGENTA) << "cell " << j << " is not marked as the way";
        EXPECT_NE(shown.data.row0[0], MAGENTA) << "the figure's cell is covered";
        EXPECT_NE(shown.data.row0[8], MAGENTA) << "a wall is marked";
        EXPECT_TRUE(has_line(shown.data, "You were shown the way.")) << shown.data.line[0];
        EXPECT_EQ(store().find("\nf"), std::string::npos) << "a best was kept: " << store();

        auto plain = play({"0++++++F"}, [](headless::Script& s, Left&) {
            for (int k = 0; k < 7; k++)
                s.hold_key('D', 1000 + 200 * k, 1100 + 200 * k);
        });
        ASSERT_EQ(plain.exit_status, 0) << plain.err;
        EXPECT_FALSE(has_line(plain.data, "You were shown the way."));
        EXPECT_NE(store().find("\nf"), std::string::npos) << store();
    }
}

// T shows the cells left; K takes the time out of the finish's lines and its share text. Both
// choices are kept for the next game.
TEST_F(Help, TheTrailAndTheTimes)
{
    // T and K pressed first when asked, then seven steps right, the board looked at after three.
    const auto walk = [this](bool t_and_k) {
        return play({"0++++++F"}, [t_and_k](headless::Script& s, Left& l) {
            if (t_and_k) {
                s.hold_key('T', 400, 480);
                s.hold_key('K', 500, 580);
            }
            for (int k = 0; k < 3; k++)
                s.hold_key('D', 1000 + 200 * k, 1100 + 200 * k);
            s.probe(1500, [&l] { l.look(); });
            for (int k = 3; k < 7; k++)
                s.hold_key('D', 1000 + 200 * k, 1100 + 200 * k);
        });
    };
    for (const bool pressed : {true, false}) {
        auto run = walk(pressed);
        const char* const game = pressed ? "T and K pressed" : "the next game";
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.data.y, 3);
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(run.data.row0[j], GREY) << game << ": cell " << j << " left without a trail";
        EXPECT_NE(run.data.row0[4], GREY) << game << ": a cell not yet walked is marked";
        EXPECT_STREQ(run.data.line[0], "7 steps - the shortest way is 7 steps") << game;
        EXPECT_EQ(std::string(run.data.share).find(':'), std::string::npos) << game << ": " << run.data.share;
    }
    // T and K again: both back as they were at first.
    auto run = walk(true);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.data.row0[1], GREY);
    EXPECT_EQ(std::string(run.data.line[0]).rfind("7 steps in 0:0", 0), 0u) << run.data.line[0];
}

// Shift with a direction runs to the junction, and so does the Run action before a press.
TEST_F(Help, ShiftOrTheRunActionRunsToTheNextJunction)
{
    for (const bool by_action : {false, true}) {
        auto run = play({"0+++++++", "*****+**", "*****++F"}, [&](headless::Script& s, Left& l) {
            if (by_action) {
                s.post_action(500, BAR_COUNT + 3);  // Run
            } else {
                s.hold_key(VK_SHIFT_, 950, 1150);
            }
            s.hold_key('D', 1000, 1100);
            s.probe(2000, [&l] { l.look(); });
            s.hold_key('D', 2500, 2600);  // one step on from the junction: no run any more
            s.probe(3000, [&l] { l.x = role.x * 100 + role.y; });
            s.close_window(3500);
        });
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.data.y, 5) << (by_action ? "the Run action" : "Shift") << ": not stopped at the junction";
        EXPECT_EQ(run.data.x, 6) << "a plain press after the run walked more than one cell";
    }
}

}  // namespace
