// What the game says: the place after a step, a wall, a held walk said where it stops, where the
// finish lies, and the screens' texts.
#include "fixture.h"
#include "input.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qirn_test {
namespace {

struct Cell {
    int i, j;
    char code;
};

void lay(const std::vector<Cell>& cells)
{
    for (const Cell& c : cells)
        arr[c.i][c.j] = c.code;
}

struct WhereCase {
    const char* name;
    std::vector<Cell> cells;  // on a grid of walls
    int x, y;
    const char* where;
    const char* finish;
};

TEST_F(GameFixture, ThePlaceAndTheFinishAsSaid)
{
    // clang-format off
    const WhereCase cases[] = {
        {"a corridor", {{5, 4, '+'}, {5, 6, '+'}, {40, 30, 'F'}}, 5, 5,
         "Row 6, column 6. Open: left, right.", "The finish is 35 rows down and 25 columns right."},
        {"a dead end below", {{6, 5, 'F'}}, 5, 5,
         "Row 6, column 6. Open: down. Dead end.", "The finish is 1 row down."},
        {"three ways: a junction", {{4, 5, '+'}, {6, 5, 'S'}, {5, 4, '0'}, {2, 9, 'F'}}, 5, 5,
         "Row 6, column 6. Open: up, down, left. Junction.", "The finish is 3 rows up and 4 columns right."},
        {"four ways", {{4, 5, '+'}, {6, 5, '+'}, {5, 4, '+'}, {5, 6, '+'}, {5, 4, 'F'}}, 5, 5,
         "Row 6, column 6. Open: up, down, left, right. Junction.", "The finish is 1 column left."},
        {"walled in, no finish", {}, 5, 5, "Row 6, column 6. Open: none.", "There is no finish."},
        {"the corner: beyond the grid is no way", {{0, 1, '+'}, {1, 0, '+'}, {49, 49, 'F'}}, 0, 0,
         "Row 1, column 1. Open: down, right.", "The finish is 49 rows down and 49 columns right."},
        {"the far corner", {{48, 49, '+'}, {0, 0, 'F'}, {49, 47, 'F'}}, 49, 49,
         "Row 50, column 50. Open: up. Dead end.", "The finish is 2 columns left."},
    };
    // clang-format on
    for (const WhereCase& c : cases) {
        std::memset(arr, '*', sizeof arr);
        lay(c.cells);
        role.x = c.x;
        role.y = c.y;
        EXPECT_EQ(where_text(), c.where) << c.name;
        EXPECT_EQ(finish_text(), c.finish) << c.name;
    }
}

plat::input::Key key_of(int vk)
{
    return plat::input::Key{vk, plat::input::Place::other, static_cast<char32_t>(vk - 'A' + 'a'), vk};
}

// A small crossing: the figure at the dead end (5, 0) of a corridor to the right, which crosses a
// short one from (4, 2) to (6, 2); the finish out of reach at (7, 4).
class Said : public GameFixture {
protected:
    void crossing(headless::Script script)
    {
        start(std::move(script));
        lay({{5, 0, '0'}, {5, 1, '+'}, {5, 2, '+'}, {5, 3, '+'}, {5, 4, '+'}, {4, 2, '+'}, {6, 2, '+'},
             {7, 4, 'F'}});
        role.x = 5;
        role.y = 0;
        output();
    }
};

TEST_F(Said, EachTapSaysThePlaceAndEachPushAgainstAWallSaysWall)
{
    headless::Script script;
    // Taps of 80 ms, as people tap, 400 ms apart: right, right, up, then up twice into the wall;
    // then P.
    const int taps[] = {'D', 'D', 'W', 'W', 'W', 'P'};
    double t = 200;
    for (int vk : taps) {
        script.hold_key(vk, t, t + 80);
        t += 400;
    }
    crossing(std::move(script));
    play_until(t + 300);
    EXPECT_EQ(role.x, 4);
    EXPECT_EQ(role.y, 2);
    const std::vector<std::string> expected = {
        "Row 6, column 1. Open: right. Dead end.",  // the board as it first shows
        "Row 6, column 2. Open: left, right.",
        "Row 6, column 3. Open: up, down, left, right. Junction.",
        "Row 5, column 3. Open: down. Dead end.",
        "Wall.",
        "Wall.",
        "Row 5, column 3. Open: down. Dead end. The finish is 3 rows down and 2 columns right.",
    };
    EXPECT_EQ(headless::said_texts(), expected);
}

TEST_F(Said, AHeldWalkIsSaidOnceWhereItStops)
{
    struct Case {
        const char* name;
        double hold_ms;
        std::vector<std::string> said;  // after the first text, the board's
        int column;
    };
    const Case cases[] = {
        // Steps at 0, 250 and 350 ms of the hold.
        {"let go before the corridor's end", 400, {"Row 6, column 4. Open: left, right."}, 3},
        {"held into the wall at its end: the place, then the wall once", 2000,
         {"Row 6, column 5. Open: left. Dead end.", "Wall."}, 4},
    };
    for (const Case& c : cases) {
        headless::Script script;
        script.hold_key('D', 200, 200 + c.hold_ms);
        crossing(std::move(script));
        play_until(200 + c.hold_ms + 500);
        EXPECT_EQ(role.y, c.column) << c.name;
        auto said = headless::said_texts();
        ASSERT_FALSE(said.empty()) << c.name;
        said.erase(said.begin());
        EXPECT_EQ(said, c.said) << c.name;
    }
}

// A winding corridor of 50-cell rows joined at alternate ends, walked by a player who hears only
// what is said: each direction held until "Wall.", then let go, and after a moment for thought
// the way the last place names besides the one back pressed and held.
TEST_F(Said, A300StepWalkSaysTwoTextsForEachStretchWalked)
{
    start(headless::Script{});
    for (int r = 1; r <= 47; r += 2) {
        for (int j = 1; j <= 48; j++)
            arr[r][j] = '+';
        arr[r + 1][r % 4 == 1 ? 48 : 1] = '+';
    }
    arr[1][1] = '0';
    role.x = 1;
    role.y = 1;
    output();
    ASSERT_EQ(frame(), FRAME_ON);  // the board's first text
    const std::size_t first = headless::said().size();

    const char* names[4] = {"up", "down", "left", "right"};
    const int vks[4] = {'W', 'S', 'A', 'D'};
    const int back[4] = {1, 0, 3, 2};
    int going = 3, held = 'D';
    plat::input::post_key(key_of(held), true);
    int steps = 0, stretches = 1;
    int last_x = role.x, last_y = role.y;
    std::size_t heard = first;
    double press_at = -1;
    while (steps < 300) {
        ASSERT_EQ(frame(), FRAME_ON);
        ASSERT_LT(headless::now_ms(), 120'000) << "the walk got stuck after " << steps << " steps";
        if (role.x != last_x || role.y != last_y) ++steps;
        last_x = role.x;
        last_y = role.y;
        const auto& said = headless::said();
        for (; heard < said.size(); ++heard) {
            const std::string& text = said[heard].text;
            if (text == "Wall.") {
                plat::input::post_key(key_of(held), false);
                held = 0;
                press_at = headless::now_ms() + 300;
                continue;
            }
            const std::size_t open = text.find("Open: ");
            ASSERT_NE(open, std::string::npos) << text;
            const int came_from = back[going];
            for (int d = 0; d < 4; d++)
                if (d != came_from && text.find(names[d], open) != std::string::npos) going = d;
        }
        if (!held && press_at >= 0 && headless::now_ms() >= press_at) {
            held = vks[going];
            plat::input::post_key(key_of(held), true);
            press_at = -1;
            ++stretches;
        }
    }
    if (held) plat::input::post_key(key_of(held), false);
    for (int k = 0; k < 5; k++)
        ASSERT_EQ(frame(), FRAME_ON);
    const int texts = static_cast<int>(headless::said().size() - first);
    // Every stretch but the last ends at a wall (its place and "Wall."); the last where it is let go.
    EXPECT_EQ(texts, 2 * stretches - 1) << stretches << " stretches";
    EXPECT_LE(texts, 30) << "a 300-step walk says about one text per stretch, not one per cell";
    std::printf("a 300-step walk in %d stretches said %d texts\n", stretches, texts);
}

TEST_F(Said, ALabyrinthOpenedMidGameIsSaidWhereItsFigureStands)
{
    crossing(headless::Script{});
    ASSERT_EQ(frame(), FRAME_ON);
    ASSERT_EQ(headless::said().size(), 1u);
    const std::string file = testing::TempDir() + "qirn-said-open.mma";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < QIRN_SIZE; i++) {
            std::string row(QIRN_SIZE, '*');
            if (i == 2) row.replace(2, 3, "+0+");
            if (i == 49) row[49] = 'F';
            row += " \r\n";
            std::fwrite(row.data(), 1, row.size(), f);
        }
        std::fclose(f);
    }
    sign_in_open(file);
    ASSERT_EQ(frame(), FRAME_ON);
    const auto said = headless::said_texts();
    EXPECT_EQ(said.back(), "Row 3, column 4. Open: left, right.");
    std::remove(file.c_str());
}

TEST_F(Said, TheScreensAndTheFinishAreSaidAsTheyShow)
{
    headless::Script script;
    script.mouse_move(100, 100, 750);
    script.left_down(120, 100, 750);
    script.mouse_move(300, 100, 750);
    script.left_down(320, 100, 750);
    start(std::move(script));
    rule();
    about_();
    ASSERT_EQ(headless::said().size(), 2u);
    const std::string rules = headless::said()[0].text;
    EXPECT_EQ(rules.rfind("Game Rules. 1. The game is in English mode. 2. 'S' is the starting point, 'F' is "
                          "the ending point. Green is the passage, red is the wall,",
                          0),
              0u)
        << rules;
    EXPECT_NE(rules.find("3. Use 'W', 'S', 'A', 'D' to control the character"), std::string::npos);
    EXPECT_NE(rules.find("4. " + keys_line()), std::string::npos) << rules;
    EXPECT_EQ(rules.find("touch screen"), std::string::npos) << "no touch screen here";
    const std::string about = headless::said()[1].text;
    EXPECT_EQ(about.rfind("Qirn. Labyrinth game, version " QIRN_VERSION_TEXT ".", 0), 0u) << about;
    EXPECT_NE(about.find("25 by 50"), std::string::npos) << about;
    // Both screens end by saying how to leave them without a mouse.
    const std::string back = "Have fun, everyone! Press Return, Escape or Space to go back.";
    ASSERT_GE(about.size(), back.size());
    EXPECT_EQ(about.substr(about.size() - back.size()), back);
    const std::string rules_back = " Press Return, Escape or Space to go back.";
    ASSERT_GE(rules.size(), rules_back.size());
    EXPECT_EQ(rules.substr(rules.size() - rules_back.size()), rules_back);

    // The finish: its word, how it went and the countdown, once, as the countdown starts.
    solid(fif, WINDOW_WIDTH, 0x204060);
    fin_line[0] = "12 steps in 0:07 - the shortest way is 12 steps";
    fin_line[1] = "Your best: 12 steps, 0:05";
    fin_lines = 2;
    fif_();
    ASSERT_EQ(headless::said().size(), 3u);
    EXPECT_EQ(headless::said()[2].text,
              "Great! 12 steps in 0:07 - the shortest way is 12 steps. Your best: 12 steps, 0:05. 5 seconds "
              "to exit.");
}

}  // namespace
}  // namespace qirn_test
