// The side bar declared once: each action's rectangle, label and fill, the drawing they give, the
// list handed to the front end, and a front end's request performed as a click would be; and the
// keys' table.
#include "fixture.h"

#include <algorithm>
#include <vector>

namespace qirn_test {
namespace {

struct BarCase {
    const char* label;
    int top, bottom, tx, ty;
    COLORREF fill;
};

// The side bar as the game has always drawn it.
const BarCase bar_cases[BAR_COUNT] = {
    {">>>", 0, 50, 850, 15, 0x0000AA},           {"Save", 50, 100, 850, 65, 0x55FFFF},
    {"Open", 100, 150, 850, 115, 0x00AA00},      {"Restart EXE", 150, 200, 822, 165, 0xFFFFFF},
    {"Refresh", 200, 250, 840, 215, 0xFF55FF},   {"Rules", 250, 300, 850, 265, 0xFFFFFF},
    {"About", 300, 350, 850, 315, 0xFF55FF},
};

std::vector<std::uint32_t> bar_pixels()
{
    std::vector<std::uint32_t> out;
    for (int y = 0; y <= 350; y++)
        for (int x = BAR_LEFT - 5; x < WINDOW_WIDTH; x++)
            out.push_back(drawn(x, y));
    return out;
}

TEST_F(GameFixture, EachActionHasItsRectangleLabelAndFillAndIsDeclaredInOrder)
{
    EXPECT_EQ(BAR_LEFT, 820);
    EXPECT_EQ(BAR_RIGHT, 899);
    EXPECT_EQ(BAR_HOVER, 0xAAAAAAu);
    for (int i = 0; i < BAR_COUNT; i++) {
        const BarCase& c = bar_cases[i];
        EXPECT_STREQ(bar[i].label, c.label) << i;
        EXPECT_EQ(bar[i].top, c.top) << c.label;
        EXPECT_EQ(bar[i].bottom, c.bottom) << c.label;
        EXPECT_EQ(bar[i].tx, c.tx) << c.label;
        EXPECT_EQ(bar[i].ty, c.ty) << c.label;
        EXPECT_EQ(bar[i].fill, c.fill) << c.label;
    }

    // Drawn from the list, the bar is pixel for pixel the bar drawn from the table above, in
    // the normal fills and in the hover fill.
    settextcolor(BLACK);
    for (const COLORREF hover : {0u, BAR_HOVER}) {
        cleardevice();
        for (int i = 0; i < BAR_COUNT; i++)
            bar_button(i, hover ? hover : bar[i].fill);
        const auto from_list = bar_pixels();
        cleardevice();
        for (const BarCase& c : bar_cases)
            button(820, c.top, 899, c.bottom, "R", 30, c.tx, c.ty, c.label, hover ? hover : c.fill);
        EXPECT_TRUE(bar_pixels() == from_list) << "hover " << hover;
    }

    bar_declare();
    ASSERT_EQ(headless::declared_actions().size(), static_cast<std::size_t>(BAR_COUNT + MORE_COUNT));
    for (int i = 0; i < BAR_COUNT; i++) {
        EXPECT_EQ(headless::declared_actions()[i].label, bar_cases[i].label);
        EXPECT_EQ(headless::declared_actions()[i].fill, bar_cases[i].fill);
    }
    // After the bar's, the actions a front end may offer besides it.
    const char* const more[MORE_COUNT] = {"Way", "Trail", "Times", "Run"};
    for (int i = 0; i < MORE_COUNT; i++)
        EXPECT_EQ(headless::declared_actions()[BAR_COUNT + i].label, more[i]);
}

// What each action does when a front end asks for it by its index: what a click on its button
// does.
struct RequestCase {
    int index;
    const char* box;    // the message box it asks, or nullptr
    int answer;         // the box's answer
    int result;         // of the frame
    int folder_dialogs;  // the save's folder picker
    int file_dialogs;    // the open's chooser
    const char* said;    // the start of a text said, or nullptr
    int spawns;          // restarts
};

TEST_F(GameFixture, AnActionAskedForByIndexActsAsAClickOnItsButton)
{
    const RequestCase cases[] = {
        {0, "Are you sure you want to exit?", sys::IDOK, FRAME_END, 0, 0, nullptr, 0},
        {0, "Are you sure you want to exit?", sys::IDCANCEL, FRAME_ON, 0, 0, nullptr, 0},
        {1, nullptr, 0, FRAME_ON, 1, 0, nullptr, 0},
        {2, nullptr, 0, FRAME_ON, 0, 1, nullptr, 0},
        {3, "Are you sure you want to restart the EXE?", sys::IDCANCEL, FRAME_ON, 0, 0, nullptr, 0},
        {5, nullptr, 0, FRAME_ON, 0, 0, "Game Rules. 1. The game is in English mode.", 0},
        {6, nullptr, 0, FRAME_ON, 0, 0, "Qirn. Labyrinth game, version ", 0},
        {BAR_COUNT, nullptr, 0, FRAME_ON, 0, 0, nullptr, 0},  // no such action: nothing
    };
    for (const RequestCase& c : cases) {
        headless::Script script;
        script.post_action(10, c.index);
        if (c.box) script.answer_message_box(c.answer);
        script.answer_folder("");
        script.answer_save_file("");
        // A screen closes with "Back".
        script.mouse_move(500, 100, 750);
        script.left_down(520, 100, 750);
        start(std::move(script));
        sys::sleep_ms(20);
        EXPECT_EQ(frame(), c.result) << c.index;
        const auto& boxes = headless::message_boxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.index;
            EXPECT_EQ(boxes[0].text, c.box);
        } else {
            EXPECT_TRUE(boxes.empty()) << c.index;
        }
        EXPECT_EQ(headless::folder_dialogs(), c.folder_dialogs) << c.index;
        EXPECT_EQ(static_cast<int>(headless::save_dialogs().size()), c.file_dialogs) << c.index;
        const auto said = headless::said_texts();
        if (c.said)
            EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                                    [&](const std::string& t) { return t.rfind(c.said, 0) == 0; }))
                << c.index;
        EXPECT_EQ(frame(), FRAME_ON) << c.index << ": an action is taken once";
        EXPECT_EQ(headless::message_boxes().size(), boxes.size()) << c.index;
    }
}

TEST_F(GameFixture, RefreshAskedForByIndexRedrawsTheBoard)
{
    headless::Script script;
    script.post_action(10, 4);
    start(std::move(script));
    arr[3][3] = '+';
    cleardevice();
    sys::sleep_ms(20);
    ASSERT_EQ(frame(), FRAME_ON);
    EXPECT_EQ(tile(3, 3), GO);
    EXPECT_EQ(tile(3, 4), STOP);
}

TEST(Keys, TheRulesLineNamesEveryKeyButTheWalksWithWhatItDoes)
{
    const std::string line = keys_line();
    EXPECT_EQ(line.rfind("Keys: ", 0), 0u) << line;
    EXPECT_EQ(line.back(), '.');
    EXPECT_EQ(game_keys[0].vk, 0) << "the walk's keys come first and are read by walk";
    for (int i = 1; i < KEY_COUNT; i++) {
        EXPECT_NE(game_keys[i].vk, 0) << game_keys[i].name;
        EXPECT_NE(line.find(std::string(game_keys[i].name) + " " + game_keys[i].does_text), std::string::npos)
            << game_keys[i].name;
        for (int k = 1; k < i; k++)
            EXPECT_NE(game_keys[i].vk, game_keys[k].vk) << "two rows for one key";
    }
}

}  // namespace
}  // namespace qirn_test
