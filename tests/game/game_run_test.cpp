// Whole games: the real main, run in a forked child on the headless backend with a script of
// mouse messages, held keys and dialog answers, against a copy of the game folder with the real
// pictures.
#include "child_run.h"
#include "core.h"
#include "grid_search.h"
#include "headless.h"
#include "qirn.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::run_in_child;

constexpr int W = 900;
constexpr std::size_t PIXELS = static_cast<std::size_t>(W) * W;

// Screen pixels are 0x00RRGGBB; the game's colours are 0x00BBGGRR.
std::uint32_t rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

std::string flat_test_name()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// A copy of the staged game folder, named as given, with a stand-in executable that records how
// it was started.
fs::path games_root() { return fs::path(testing::TempDir()) / "qirn-games" / flat_test_name(); }

fs::path game_folder(const std::string& name = "game")
{
    const fs::path root = games_root();
    fs::remove_all(root);
    const fs::path dir = root / fs::u8path(name);
    fs::create_directories(dir);
    fs::copy(QIRN_GAME_STAGE "/other_image", dir / "other_image", fs::copy_options::recursive);
    fs::copy(QIRN_GAME_STAGE "/role", dir / "role", fs::copy_options::recursive);
    const fs::path exe = dir / QIRN_GAME_NAME;
    std::ofstream(exe) << "#!/bin/sh\n"
                          "printf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/started.tmp\"\n"
                          "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started\"\n";
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return dir;
}

// Runs the game's main in a child with the program path inside `dir`. The script is written
// inside the child, so that its probes can fill the shared record.
template <class T>
testsupport::ChildRun<T> play(const fs::path& dir, std::vector<std::string> args,
                              std::function<void(headless::Script&, T&)> script_for,
                              std::function<void(T&)> after = nullptr)
{
    const std::string exe = (dir / QIRN_GAME_NAME).string();
    // The bests go to a data folder of the test's own, never the user's.
    const fs::path data = games_root() / "data";
    fs::create_directories(data);
    return run_in_child<T>(headless::Script{}, [&](T& record) {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        headless::Script script;
        script.limit_ms = 120'000;
        script_for(script, record);
        headless::install(std::move(script));
        headless::set_program_path(exe);
        std::vector<std::string> argv_text{exe};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int status = qirn_main(static_cast<int>(argv_text.size()), argv.data());
        if (after) after(record);
        return status;
    });
}

// Closes the rules screen shown at start: the pointer onto "Back", then a press.
void close_rules(headless::Script& s, double at_ms = 100)
{
    s.mouse_move(at_ms, 100, 750);
    s.left_down(at_ms + 20, 100, 750);
}

// Ends the game through the exit button, answered with OK.
void exit_game(headless::Script& s, double at_ms)
{
    s.mouse_move(at_ms, 850, 25);
    s.left_down(at_ms + 20, 850, 25);
    s.answer_message_box(sys::IDOK);
}

struct Boxes {
    int count = 0;
    char text[8][512] = {};
    unsigned style[8] = {};
    double at[8] = {};
    int folder_dialogs = 0;
    bool window_open = false;
    int spawns = 0;
    int spawn_args = -1;

    void take()
    {
        const auto& boxes = headless::message_boxes();
        count = static_cast<int>(boxes.size());
        for (int i = 0; i < std::min(count, 8); i++) {
            std::strncpy(text[i], boxes[i].text.c_str(), sizeof text[i] - 1);
            style[i] = boxes[i].style;
            at[i] = boxes[i].at_ms;
        }
        folder_dialogs = headless::folder_dialogs();
        window_open = headless::window_open();
        spawns = static_cast<int>(headless::spawns().size());
        if (spawns > 0) spawn_args = static_cast<int>(headless::spawns()[0].args.size());
    }
};

constexpr const char* EXIT_Q = "Are you sure you want to exit?";

// ---- hover ----------------------------------------------------------------------------------

struct HoverRecord {
    std::uint32_t fill[16][7];  // per probed position, a fill pixel of each button
    Boxes boxes;
};

TEST(GameRun, HoverHighlightsExactlyTheButtonsUnderThePointer)
{
    const struct {
        int x, y;
        std::vector<int> lit;  // buttons 1 ... 7 that show the hover fill
    } positions[] = {
        {819, 25, {}},   {820, 25, {1}},     {850, 0, {1}},   {850, 50, {1, 2}}, {850, 100, {2, 3}},
        {850, 175, {4}}, {899, 300, {6, 7}}, {850, 350, {7}}, {850, 351, {}},    {600, 25, {}},
    };
    const COLORREF normal[7] = {RED, YELLOW, GREEN, WHITE, LIGHTMAGENTA, WHITE, LIGHTMAGENTA};
    const int n = static_cast<int>(std::size(positions));
    auto run = play<HoverRecord>(
        game_folder(), {},
        [&](headless::Script& s, HoverRecord& r) {
            close_rules(s);
            for (int k = 0; k < n; k++) {
                const double at = 1000 + 100.0 * k;
                s.mouse_move(at, positions[k].x, positions[k].y);
                // A pixel of each button away from its label and corners, below its top row.
                s.probe(at + 50, [&r, k] {
                    for (int b = 0; b < 7; b++)
                        r.fill[k][b] = headless::screen()[(50 * b + 40) * W + 860];
                });
            }
            exit_game(s, 1000 + 100.0 * n);
        },
        [](HoverRecord& r) { r.boxes.take(); });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    for (int k = 0; k < n; k++) {
        for (int b = 0; b < 7; b++) {
            const bool lit = std::count(positions[k].lit.begin(), positions[k].lit.end(), b + 1) > 0;
            EXPECT_EQ(run.data.fill[k][b], rgb(lit ? LIGHTGRAY : normal[b]))
                << "pointer at (" << positions[k].x << ", " << positions[k].y << "), button " << b + 1;
        }
    }
    ASSERT_EQ(run.data.boxes.count, 1);
    EXPECT_STREQ(run.data.boxes.text[0], EXIT_Q);
    EXPECT_EQ(run.data.boxes.style[0], 0x31u);
    EXPECT_TRUE(run.data.boxes.window_open) << "OK on exit must not close the window first";
}

// ---- clicks ---------------------------------------------------------------------------------

// On the shared row y = 50 the exit button acts first; declined, it leaves mou where it was, so
// the save button acts in the same frame.
TEST(GameRun, PressOnASharedRowActsForBothButtonsInOneFrame)
{
    auto run = play<Boxes>(
        game_folder(), {},
        [](headless::Script& s, Boxes&) {
            close_rules(s);
            s.mouse_move(1000, 850, 50);
            s.left_down(1100, 850, 50);
            s.mouse_move(1101, 850, 50);  // ends the press after one frame
            s.answer_message_box(sys::IDCANCEL);
            s.answer_folder("");  // the save's folder picker, cancelled
            exit_game(s, 1500);
        },
        [](Boxes& r) { r.take(); });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    ASSERT_EQ(run.data.count, 2);
    EXPECT_STREQ(run.data.text[0], EXIT_Q);
    EXPECT_EQ(run.data.folder_dialogs, 1);
    EXPECT_STREQ(run.data.text[1], EXIT_Q);
    EXPECT_GE(run.data.at[1], 1500);
}

// On y = 300 the rules screen opens first; closing it with "Back" leaves mou on "Back", so the
// about button below no longer counts as under the pointer in that frame.
struct RulesRecord {
    Boxes boxes;
    std::uint32_t side_bar_in_rules = 1;
    std::uint32_t back_in_rules = 0;
    std::uint32_t about_button_after = 0;
};

TEST(GameRun, ScreenOpenedOnASharedRowMovesThePointerAway)
{
    auto run = play<RulesRecord>(
        game_folder(), {},
        [](headless::Script& s, RulesRecord& r) {
            close_rules(s);
            s.mouse_move(1000, 850, 300);
            s.left_down(1100, 850, 300);
            s.probe(1200, [&r] {
                r.side_bar_in_rules = headless::screen()[25 * W + 860];
                r.back_in_rules = headless::screen()[760 * W + 100];
            });
            s.mouse_move(1300, 100, 750);
            s.left_down(1400, 100, 750);
            s.probe(1600, [&r] { r.about_button_after = headless::screen()[340 * W + 860]; });
            exit_game(s, 2000);
        },
        [](RulesRecord& r) { r.boxes.take(); });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.data.side_bar_in_rules, 0u) << "the rules screen clears the window";
    EXPECT_EQ(run.data.back_in_rules, rgb(GREEN));
    EXPECT_EQ(run.data.about_button_after, rgb(LIGHTMAGENTA)) << "the side bar is back";
    ASSERT_EQ(run.data.boxes.count, 1) << "the about screen would have kept the exit press";
    EXPECT_STREQ(run.data.boxes.text[0], EXIT_Q);
}

// A press stays the last message until another one arrives: every frame in between acts again.
struct RepeatRecord {
    int boxes_at_release = 0;
    double last_box_ms = 0;
    Boxes boxes;
};

TEST(GameRun, HeldPressRepeatsTheActionEveryFrameUntilTheNextMessage)
{
    auto run = play<RepeatRecord>(game_folder(), {}, [](headless::Script& s, RepeatRecord& r) {
        close_rules(s);
        s.mouse_move(1000, 850, 25);
        s.left_down(1100, 850, 25);
        s.left_up(1200, 850, 25);
        for (int k = 0; k < 30; k++)
            s.answer_message_box(sys::IDCANCEL);
        s.probe(1500, [&r] {
            r.boxes_at_release = static_cast<int>(headless::message_boxes().size());
            r.last_box_ms = headless::message_boxes().empty() ? 0 : headless::message_boxes().back().at_ms;
        });
        s.close_window(2000);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // 100 ms of frames at 1/120 s each: about a dozen confirmations, all before the release.
    EXPECT_GE(run.data.boxes_at_release, 10);
    EXPECT_LE(run.data.boxes_at_release, 14);
    EXPECT_GE(run.data.last_box_ms, 1190);
    EXPECT_LT(run.data.last_box_ms, 1200 + 1000.0 / 120);
}

// Before any mouse move the pointer counts as (0, 0): a press whose own coordinates lie on
// "Back" does not close the rules screen, nor does it act on the side bar.
struct OriginRecord {
    std::uint32_t board_while_rules = 1;
    std::uint32_t board_after = 0;
    Boxes boxes;
};

TEST(GameRun, PressWithoutAnEarlierMoveIsTestedAtTheOrigin)
{
    auto run = play<OriginRecord>(
        game_folder(), {},
        [](headless::Script& s, OriginRecord& r) {
            s.left_down(100, 100, 750);
            s.probe(300, [&r] { r.board_while_rules = headless::screen()[32 * W + 32]; });
            close_rules(s, 400);
            s.probe(700, [&r] { r.board_after = headless::screen()[32 * W + 32]; });
            exit_game(s, 1000);
        },
        [](OriginRecord& r) { r.boxes.take(); });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.data.board_while_rules, 0u) << "still on the rules screen";
    EXPECT_NE(run.data.board_after, 0u) << "the labyrinth is drawn after Back";
    EXPECT_EQ(run.data.boxes.count, 1);
}

// Only a left press with the pointer recorded on "Back" closes a screen: right clicks, wheel
// turns and keys do nothing there, and the button follows the pointer in and out.
struct OnlyBackRecord {
    std::uint32_t back_hovered = 0, back_left = 0;
    std::uint32_t board_before_back = 1;
    int row = -1, col = -1;
    char start_cell = 0;
};

TEST(GameRun, OnlyALeftPressOnBackClosesTheScreen)
{
    auto run = play<OnlyBackRecord>(game_folder(), {}, [](headless::Script& s, OnlyBackRecord& r) {
        s.mouse_move(100, 100, 750);
        s.probe(150, [&r] { r.back_hovered = headless::screen()[760 * W + 100]; });
        s.right_down(200, 100, 750);
        s.wheel(250, 100, 750, 120);
        s.key_message(300, 'D', true);
        s.hold_key('D', 300, 600);
        s.mouse_move(400, 300, 300);
        s.probe(450, [&r] { r.back_left = headless::screen()[760 * W + 100]; });
        s.left_down(500, 300, 300);  // a press away from the button
        s.probe(550, [&r] { r.board_before_back = headless::screen()[32 * W + 32]; });
        close_rules(s, 700);
        s.probe(900, [&r] {
            r.row = role.x;
            r.col = role.y;
            r.start_cell = arr[0][0];
        });
        s.close_window(1000);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.data.back_hovered, rgb(RED));
    EXPECT_EQ(run.data.back_left, rgb(GREEN));
    EXPECT_EQ(run.data.board_before_back, 0u) << "the rules screen closed without Back";
    EXPECT_EQ(run.data.row, 0);
    EXPECT_EQ(run.data.col, 0);
    EXPECT_EQ(run.data.start_cell, '0') << "the held key moved the player during the screen";
}

// ---- input behind boxes, and floods ----------------------------------------------------------

// A corridor along the first row: D walks from the start.
void write_corridor(const fs::path& file)
{
    std::string text;
    for (int i = 0; i < 50; i++)
        text += std::string(i == 0 ? "0" : "+") + std::string(49, i == 0 ? '+' : '*') + " \r\n";
    std::ofstream(file, std::ios::binary) << text;
}

// Ten quick clicks on one button while what it opens stays open for two seconds: one box or
// dialog comes up, and the presses made while it was open are dropped when it closes. Clicks last
// 90 ms, 150 ms apart.
struct BehindRecord {
    int boxes = 0, folders = 0, saves = 0, inputs = 0;
    bool box_said_exit = false;
};

TEST(GameRun, TenQuickClicksOnAButtonOpenWhatItOpensOnce)
{
    const struct {
        const char* name;
        int y;  // the button's row
        void (*answers)(headless::Script&);
        BehindRecord expected;
    } cases[] = {
        {"the exit box of \">>>\"", 25,
         [](headless::Script& s) {
             for (int k = 0; k < 10; k++)
                 s.answer_message_box(sys::IDCANCEL);
         },
         {1, 0, 0, 0, true}},
        {"Save: the folder picker, cancelled", 75,
         [](headless::Script& s) {
             for (int k = 0; k < 10; k++)
                 s.answer_folder("");
         },
         {0, 1, 0, 0, false}},
        {"Save: the folder picker, then the name box, cancelled", 75,
         [](headless::Script& s) {
             s.answer_folder(testing::TempDir());
             for (int k = 0; k < 10; k++)
                 s.answer_input_box(std::nullopt);
         },
         {0, 1, 0, 1, false}},
        {"Open: the file chooser, cancelled", 125,
         [](headless::Script& s) {
             for (int k = 0; k < 10; k++)
                 s.answer_save_file("");
         },
         {0, 0, 1, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = play<BehindRecord>(game_folder(), {}, [&c](headless::Script& s, BehindRecord& r) {
            s.dialog_ms = 2000;
            close_rules(s);
            s.mouse_move(900, 850, c.y);
            for (int k = 0; k < 10; k++) {
                s.left_down(1000 + 150 * k, 850, c.y);
                s.left_up(1090 + 150 * k, 850, c.y);
            }
            c.answers(s);
            s.probe(8000, [&r] {
                r.boxes = static_cast<int>(headless::message_boxes().size());
                r.box_said_exit = r.boxes > 0 && headless::message_boxes()[0].text == EXIT_Q;
                r.folders = headless::folder_dialogs();
                r.saves = static_cast<int>(headless::save_dialogs().size());
                r.inputs = static_cast<int>(headless::input_boxes().size());
            });
            s.close_window(8100);
        });
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.data.boxes, c.expected.boxes);
        EXPECT_EQ(run.data.box_said_exit, c.expected.box_said_exit);
        EXPECT_EQ(run.data.folders, c.expected.folders);
        EXPECT_EQ(run.data.inputs, c.expected.inputs);
        EXPECT_EQ(run.data.saves, c.expected.saves);
    }
}

// Keys pressed while a box is open walk nothing after it; a key pressed after it walks.
struct KeysBehindRecord {
    int col_after_box = -1, col_after_key = -1;
};

TEST(GameRun, KeysPressedWhileABoxIsOpenDoNotWalkAfterIt)
{
    const fs::path dir = game_folder();
    write_corridor(dir / "corridor.mma");
    auto run = play<KeysBehindRecord>(dir, {"corridor.mma"}, [](headless::Script& s, KeysBehindRecord& r) {
        s.dialog_ms = 1000;
        close_rules(s);
        s.mouse_move(900, 850, 25);
        s.left_down(1000, 850, 25);
        s.left_up(1090, 850, 25);
        s.answer_message_box(sys::IDCANCEL);
        s.hold_key('D', 1200, 1300);
        s.hold_key('D', 1500, 1600);
        s.mouse_move(1700, 400, 400);
        s.probe(2500, [&r] { r.col_after_box = role.y; });
        s.hold_key('D', 2600, 2700);
        s.probe(3000, [&r] { r.col_after_key = role.y; });
        s.close_window(3100);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.data.col_after_box, 0) << "a key pressed behind the box walked";
    EXPECT_EQ(run.data.col_after_key, 1);
}

// A flood of input in one instant, 10,000 key messages and pointer moves, then a press on Open and
// one on ">>>": both act in the first frame after it, in order (the chooser, open for 100 ms, comes
// first), each where the pointer's last move before it left it.
struct FloodRecord {
    int saves = 0, boxes = 0;
    double box_ms = 0;
};

TEST(GameRun, AFloodOfInputIsTakenInOneFrameAndEachPressActsWhereItWasMade)
{
    auto run = play<FloodRecord>(game_folder(), {}, [](headless::Script& s, FloodRecord& r) {
        close_rules(s);
        s.mouse_move(900, 400, 400);
        s.dialog_ms = 100;
        for (int k = 0; k < 5000; k++) {
            s.key_message(1000, 'X', true);
            s.mouse_move(1000, 100 + k % 500, 400);
            s.key_message(1000, 'X', false);
        }
        s.mouse_move(1000, 850, 125);
        s.left_down(1000, 850, 125);
        s.left_up(1000, 850, 125);
        s.mouse_move(1000, 850, 25);
        s.left_down(1000, 850, 25);
        s.left_up(1000, 850, 25);
        s.answer_save_file("");
        s.answer_message_box(sys::IDCANCEL);
        s.probe(5000, [&r] {
            r.saves = static_cast<int>(headless::save_dialogs().size());
            r.boxes = static_cast<int>(headless::message_boxes().size());
            if (r.boxes > 0) r.box_ms = headless::message_boxes()[0].at_ms;
        });
        s.close_window(5100);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.data.saves, 1);
    ASSERT_EQ(run.data.boxes, 1);
    EXPECT_GE(run.data.box_ms, 1100) << "the exit box came before the chooser";
    EXPECT_LT(run.data.box_ms, 1100 + 2 * 1000.0 / 120) << "the flood was not taken in one frame";
}

// A press made while a screen is open, behind the press on "Back" that closes it, does not act
// on the side bar once the screen has closed.
struct ScreenBehindRecord {
    int boxes = -1;
    std::uint32_t board = 0;
};

TEST(GameRun, APressBehindTheOneThatClosesAScreenDoesNotActAfterIt)
{
    auto run = play<ScreenBehindRecord>(game_folder(), {}, [](headless::Script& s, ScreenBehindRecord& r) {
        s.mouse_move(100, 100, 750);
        s.left_down(100, 100, 750);
        s.mouse_move(100, 850, 25);
        s.left_down(100, 850, 25);
        s.probe(1000, [&r] {
            r.boxes = static_cast<int>(headless::message_boxes().size());
            r.board = headless::screen()[32 * W + 32];
        });
        s.close_window(1100);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.data.board, 0u) << "the rules screen did not close";
    EXPECT_EQ(run.data.boxes, 0) << "the press behind Back brought up the exit box";
}

// ---- screens ----------------------------------------------------------------------------------

// Screens kept by the child between its probes; only counts go back to the test.
std::vector<std::uint32_t>& kept(int k)
{
    static std::vector<std::uint32_t> shots[3];
    return shots[k];
}

void keep(int k) { kept(k) = headless::screen(); }

std::int64_t differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int x0 = 0,
                       int y0 = 0, int x1 = W, int y1 = W)
{
    if (a.size() != PIXELS || b.size() != PIXELS) return -1;
    std::int64_t n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += a[y * W + x] != b[y * W + x];
    return n;
}

struct RestoreRecord {
    int first_x = -1, first_y = -1;
    std::uint32_t first_before = 0, first_after = 0;
    std::int64_t before_during = -1;
    std::int64_t before_after = -1;
    std::uint32_t back_during = 0;
};

class ScreenRestore : public testing::TestWithParam<int> {};  // the button's y

TEST_P(ScreenRestore, BackRestoresEveryPixel)
{
    const int y = GetParam();
    auto run = play<RestoreRecord>(game_folder(), {}, [y](headless::Script& s, RestoreRecord& r) {
        close_rules(s);
        s.hold_key('D', 600, 650);  // the figure moves, so the board is not as first drawn
        // The labels are drawn over themselves every frame, and their blended edges settle
        // within about a second; the window is compared after that.
        s.mouse_move(3000, 850, y);
        s.probe(3050, [] { keep(0); });
        s.left_down(3100, 850, y);
        s.mouse_move(3200, 100, 750);
        s.probe(3250, [&r] {
            keep(1);
            r.back_during = kept(1)[760 * W + 100];
        });
        s.left_down(3300, 100, 750);
        s.mouse_move(3400, 850, y);  // back over the same button, hovering only
        s.probe(3450, [&r] {
            keep(2);
            r.before_during = differing(kept(0), kept(1));
            r.before_after = differing(kept(0), kept(2));
            for (std::size_t k = 0; k < PIXELS; k++)
                if (kept(0)[k] != kept(2)[k]) {
                    r.first_x = static_cast<int>(k % W);
                    r.first_y = static_cast<int>(k / W);
                    r.first_before = kept(0)[k];
                    r.first_after = kept(2)[k];
                    break;
                }
        });
        s.close_window(3500);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_GT(run.data.before_during, 100000) << "the screen did not open";
    EXPECT_EQ(run.data.back_during, rgb(RED)) << "Back under the pointer";
    EXPECT_EQ(run.data.before_after, 0)
        << "first at (" << run.data.first_x << ", " << run.data.first_y << "): " << std::hex
        << run.data.first_before << " became " << run.data.first_after;
}

INSTANTIATE_TEST_SUITE_P(RulesAndAbout, ScreenRestore, testing::Values(275, 325));

// Return, Escape and Space each end the rules screen at the start and the screen of a side-bar
// button, as a click on "Back" does. A press of the key made on the board before the screen opened
// does not end it at once, and a direction pressed while it is open does not walk after it.
struct BackKeyRecord {
    std::uint32_t start_closed = 0;  // a board pixel once the key was pressed on the start's rules
    std::int64_t open_after_stale = -1;  // pixels unlike the board after the screen opened
    std::int64_t open_before_key = -1;
    std::uint32_t board_after_key = 0;
    int col_after = -1, col_after_walk = -1;
    int screens_said = -1;  // how often the screen's text was said: once for each time it showed
};

struct BackKeyCase {
    const char* name;
    int vk;
    int button_y;  // the side-bar button that opens the screen: Rules or About
};

class BackKey : public testing::TestWithParam<BackKeyCase> {};

TEST_P(BackKey, EndsTheScreenAsBackDoes)
{
    const BackKeyCase c = GetParam();
    const fs::path dir = game_folder();
    write_corridor(dir / "corridor.mma");
    auto run = play<BackKeyRecord>(dir, {"corridor.mma"}, [c](headless::Script& s, BackKeyRecord& r) {
        s.hold_key(c.vk, 300, 400);  // the start's rules screen, left without a mouse
        s.probe(600, [&r] { r.start_closed = headless::screen()[32 * W + 32]; });
        s.hold_key(c.vk, 700, 800);  // on the board, where the key does nothing
        s.mouse_move(900, 850, c.button_y);
        s.probe(950, [] { keep(0); });
        s.left_down(1000, 850, c.button_y);
        s.left_up(1090, 850, c.button_y);
        s.probe(1300, [&r] { r.open_after_stale = differing(kept(0), headless::screen()); });
        s.hold_key('D', 1400, 1500);
        s.probe(1700, [&r] { r.open_before_key = differing(kept(0), headless::screen()); });
        s.hold_key(c.vk, 1800, 1900);
        s.probe(2200, [&r, c] {
            r.board_after_key = headless::screen()[32 * W + 32];
            r.col_after = role.y;
            const std::string heading = c.button_y == 275 ? "Game Rules." : "Qirn. Labyrinth game";
            const std::vector<std::string> said = headless::said_texts();
            r.screens_said = static_cast<int>(std::count_if(
                said.begin(), said.end(), [&heading](const std::string& t) { return t.rfind(heading, 0) == 0; }));
        });
        s.hold_key('D', 2400, 2500);
        s.probe(2800, [&r] { r.col_after_walk = role.y; });
        s.close_window(2900);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.data.start_closed, 0u) << "the key did not end the rules screen at the start";
    // A screen that closed at once on the stale press would show again for the click's press
    // that the next frame still sees: said once more.
    EXPECT_EQ(run.data.screens_said, c.button_y == 275 ? 2 : 1) << "the screen closed on the press made before it opened";
    EXPECT_GT(run.data.open_after_stale, 100000) << "the screen did not open";
    EXPECT_GT(run.data.open_before_key, 100000) << "the screen closed on D";
    EXPECT_NE(run.data.board_after_key, 0u) << "the key did not end the screen";
    EXPECT_EQ(run.data.col_after, 0) << "D pressed on the screen walked after it";
    EXPECT_EQ(run.data.col_after_walk, 1) << "the board does not take keys after the screen";
}

INSTANTIATE_TEST_SUITE_P(ReturnEscapeSpace, BackKey,
                         testing::Values(BackKeyCase{"ReturnOnRules", 0x0D, 275}, BackKeyCase{"EscapeOnRules", 0x1B, 275},
                                         BackKeyCase{"SpaceOnRules", 0x20, 275}, BackKeyCase{"ReturnOnAbout", 0x0D, 325},
                                         BackKeyCase{"EscapeOnAbout", 0x1B, 325}, BackKeyCase{"SpaceOnAbout", 0x20, 325}),
                         [](const testing::TestParamInfo<BackKeyCase>& i) { return std::string(i.param.name); });

// The about picture comes from the game itself, from the bytes it carries: the game writes no
// file for it (so a start-up killed at any moment leaves none), an "about" file that an earlier
// version left behind is removed, and the picture shown is the carried one.
struct AboutRecord {
    bool temp_left_after_start = true;
    std::int64_t differing = -1;
    std::int64_t compared = 0;
};

// Compares the screen, "Back" aside, with the carried about picture at the window's size.
void compare_with_about_picture(AboutRecord& r)
{
    IMAGE expected;
    loadimage(&expected, QIRN_ABOUT_PNG, W, W);
    if (expected.getwidth() != W) return;
    r.differing = 0;
    for (int y = 0; y < W; y++)
        for (int x = 0; x < W; x++) {
            if (x >= 50 && x <= 150 && y >= 720 && y <= 780) continue;  // "Back"
            r.compared++;
            r.differing += headless::screen()[y * W + x] != expected.pixel(x, y);
        }
}

TEST(GameRun, AboutPictureIsTheCarriedOneAndNoFileIsWrittenForIt)
{
    const fs::path dir = game_folder();
    std::ofstream(dir / "about") << "not a picture";
    // Every file made or written in the game's folder while the game runs.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);
    auto run = play<AboutRecord>(dir, {}, [&dir](headless::Script& s, AboutRecord& r) {
        s.probe(50, [&r, dir] { r.temp_left_after_start = fs::exists(dir / "about"); });
        close_rules(s);
        s.mouse_move(1000, 850, 325);
        s.left_down(1100, 850, 325);
        s.probe(1200, [&r] { compare_with_about_picture(r); });
        s.close_window(1300);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_FALSE(run.data.temp_left_after_start);
    EXPECT_GT(run.data.compared, 800000);
    EXPECT_EQ(run.data.differing, 0);
    EXPECT_FALSE(fs::exists(dir / "about"));
    alignas(inotify_event) char events[4096];
    std::vector<std::string> made;
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            made.emplace_back(e->len ? e->name : "");
            at += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_TRUE(made.empty()) << "the game wrote " << made.size() << " times in its folder, first to "
                              << (made.empty() ? "" : made[0]);
}

// A game folder that cannot hold the temporary file (here "about" is a folder with something in
// it, which neither opens for writing nor goes away) still shows the carried about picture.
TEST(GameRun, AboutPictureShowsWhenTheTemporaryFileCannotBeWritten)
{
    const fs::path dir = game_folder();
    fs::create_directories(dir / "about");
    std::ofstream(dir / "about" / "keep") << "x";
    auto run = play<AboutRecord>(dir, {}, [](headless::Script& s, AboutRecord& r) {
        close_rules(s);
        s.mouse_move(1000, 850, 325);
        s.left_down(1100, 850, 325);
        s.probe(1200, [&r] { compare_with_about_picture(r); });
        s.close_window(1300);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_GT(run.data.compared, 800000);
    EXPECT_EQ(run.data.differing, 0);
    EXPECT_TRUE(fs::exists(dir / "about" / "keep")) << "the folder in the way is left alone";
}

// Refresh draws the whole board again from the grid.
struct RefreshRecord {
    std::uint32_t scribbled = 0;
    std::int64_t board_differing = -1;
};

TEST(GameRun, RefreshRedrawsTheBoardFromTheGrid)
{
    auto run = play<RefreshRecord>(game_folder(), {}, [](headless::Script& s, RefreshRecord& r) {
        close_rules(s);
        s.probe(500, [] {
            keep(0);
            setfillcolor(0x123456);
            solidroundrect(25, 25, 774, 774, 0, 0);  // paint over the board
        });
        s.probe(600, [&r] { r.scribbled = headless::screen()[400 * W + 400]; });
        s.mouse_move(1000, 850, 225);
        s.left_down(1100, 850, 225);
        s.mouse_move(1101, 850, 225);
        s.probe(1200, [&r] {
            keep(1);
            r.board_differing = differing(kept(0), kept(1), 25, 25, 775, 775);
        });
        s.close_window(1300);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.data.scribbled, rgb(0x123456));
    EXPECT_EQ(run.data.board_differing, 0);
}

// ---- ways out -----------------------------------------------------------------------------------

// The restart starts the program itself, without arguments and without a command interpreter,
// also from a folder whose name a shell would misread.
TEST(GameRun, RestartStartsTheProgramAgainWithoutArguments)
{
    const fs::path dir = game_folder("a b & c %PATH% $HOME");
    std::ofstream(dir / "maze.mma", std::ios::binary) << [] {
        std::string text;
        for (int i = 0; i < 50; i++)
            text += std::string(i == 0 ? "0" : "+") + std::string(49, '+') + " \r\n";
        return text;
    }();
    auto run = play<Boxes>(
        dir, {"maze.mma"},
        [](headless::Script& s, Boxes&) {
            close_rules(s);
            s.mouse_move(1000, 850, 175);
            s.left_down(1100, 850, 175);
            s.answer_message_box(sys::IDCANCEL);
            s.mouse_move(1101, 850, 175);
            s.left_down(1200, 850, 175);
            s.answer_message_box(sys::IDOK);
        },
        [](Boxes& r) { r.take(); });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "0 0\n");
    ASSERT_EQ(run.data.count, 2);
    EXPECT_STREQ(run.data.text[0], "Are you sure you want to restart the EXE?");
    EXPECT_EQ(run.data.style[0], 0x31u);
    EXPECT_GE(run.data.at[1], 1200) << "Cancel started nothing";
    EXPECT_EQ(run.data.spawns, 1);
    EXPECT_EQ(run.data.spawn_args, 0);
    // The stand-in program writes its argument count when it really ran.
    const fs::path started = dir / "started";
    for (int k = 0; k < 100 && !fs::exists(started); k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(started);
    std::string count;
    ASSERT_TRUE(std::getline(in, count)) << "the new instance did not start";
    EXPECT_EQ(count, "0");
}

// ---- a whole game -------------------------------------------------------------------------------

// The keys along a shortest path from (0, 0) to the finish through the current grid.
std::string path_keys()
{
    const auto search = qirn_test::search_grid(0, 0);
    std::string keys;
    if (!search.reached(49, 49)) return keys;
    for (int i = 49, j = 49; i != 0 || j != 0;) {
        const int d = search.from[i][j];
        keys += qirn_test::step_key[d];
        i -= qirn_test::step_di[d];
        j -= qirn_test::step_dj[d];
    }
    return {keys.rbegin(), keys.rend()};
}

struct FinishRecord {
    bool same_labyrinth = false;
    int steps = 0;
    std::int64_t outside_text[5] = {-1, -1, -1, -1, -1};
    int dark[5] = {};
    std::uint64_t text_hash[5] = {};
    int figure_row = -1, figure_col = -1;
    bool window_open = true;
    char summary[2][96] = {};
};

// The text box of the countdown: top-left (400, 500), one line of the built-in font; and below
// it the lines that tell how well it went.
bool in_text_box(int x, int y) { return x >= 400 && x < 600 && y >= 500 && y < 520; }
bool in_summary(int x, int y)
{
    return x >= FIN_X && x < WINDOW_WIDTH && y >= FIN_Y && y < FIN_Y + 2 * FIN_STEP;
}

TEST(GameRun, WholeGameFromStartToFinishAlongTheShortestPath)
{
    // Back-to-back key windows of 100 ms: a move pauses 100 ms, so every poll after a move
    // falls into the next window, and each window makes exactly one move.
    constexpr double T0 = 300, STEP = 100;
    bool played = false;
    for (int attempt = 0; attempt < 3 && !played; attempt++) {
        auto run = play<FinishRecord>(
            game_folder(), {},
            [&](headless::Script& s, FinishRecord& r) {
                // The game seeds with the time in seconds: the script's clock stands at a known
                // second, so the path is planned on the labyrinth the game makes, however slowly
                // the pictures load (a sanitized build takes seconds).
                constexpr long long SECOND = 1765900000;
                s.unix_time = SECOND;
                pl_reset();
                srand_(static_cast<unsigned>(SECOND));
                pl_carve();
                pl_open();
                start_marks();
                static char expected[QIRN_SIZE][QIRN_SIZE];
                std::memcpy(expected, arr, sizeof arr);
                const std::string keys = path_keys();
                r.steps = static_cast<int>(keys.size());
                close_rules(s);
                s.probe(250, [&r] {
                    r.same_labyrinth = std::memcmp(expected, arr, sizeof arr) == 0;
                    if (!r.same_labyrinth) std::_Exit(0);
                });
                for (std::size_t k = 0; k < keys.size(); k++)
                    s.hold_key(keys[k], T0 + STEP * k, T0 + STEP * (k + 1));
                const double last = T0 + STEP * (keys.size() - 1);
                s.probe(last - STEP / 2, [&r] {
                    r.figure_row = role.x;
                    r.figure_col = role.y;
                });
                for (int t = 0; t < 5; t++) {
                    s.probe(last + 500 + 1000.0 * t, [&r, t] {
                        static IMAGE fif_png;  // decoded once, at the first countdown frame
                        if (fif_png.getwidth() != W) loadimage(&fif_png, "other_image/fif.png", W, W);
                        if (fif_png.getwidth() != W) return;
                        const auto& screen = headless::screen();
                        r.outside_text[t] = 0;
                        std::uint64_t hash = 1469598103934665603ull;
                        for (int y = 0; y < W; y++)
                            for (int x = 0; x < W; x++) {
                                const std::uint32_t p = screen[y * W + x];
                                if (in_summary(x, y)) continue;
                                if (!in_text_box(x, y)) {
                                    r.outside_text[t] += p != fif_png.pixel(x, y);
                                    continue;
                                }
                                hash = (hash ^ p) * 1099511628211ull;
                                const std::uint32_t q = fif_png.pixel(x, y);
                                r.dark[t] += (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF) + 150 <
                                             (q & 0xFF) + (q >> 8 & 0xFF) + (q >> 16 & 0xFF);
                            }
                        r.text_hash[t] = hash;
                    });
                }
            },
            [](FinishRecord& r) {
                r.window_open = headless::window_open();
                const auto& lines = headless::summary_lines();
                for (std::size_t k = 0; k < lines.size() && k < 2; k++)
                    std::strncpy(r.summary[k], lines[k].c_str(), sizeof r.summary[k] - 1);
            });
        ASSERT_EQ(run.exit_status, 0) << run.err;
        if (!run.data.same_labyrinth) continue;
        played = true;
        ASSERT_GT(run.data.steps, 0);
        // One step before the end the figure stands next to the finish.
        EXPECT_EQ(std::abs(run.data.figure_row - 49) + std::abs(run.data.figure_col - 49), 1);
        for (int t = 0; t < 5; t++) {
            EXPECT_EQ(run.data.outside_text[t], 0) << "countdown frame " << t << " is not the finish picture";
            EXPECT_GT(run.data.dark[t], 20) << "no text in countdown frame " << t;
            if (t > 0) EXPECT_NE(run.data.text_hash[t], run.data.text_hash[t - 1]) << "frame " << t;
        }
        EXPECT_FALSE(run.data.window_open);
        EXPECT_EQ(run.out, "");
        // Walked along a shortest way: as many steps as it has, told at the finish.
        const std::string n = std::to_string(run.data.steps) + " steps";
        EXPECT_EQ(std::string(run.data.summary[0]).rfind(n + " in ", 0), 0u) << run.data.summary[0];
        EXPECT_NE(std::string(run.data.summary[0]).find(" - the shortest way is " + n), std::string::npos)
            << run.data.summary[0];
        EXPECT_STREQ(run.data.summary[1], "") << "a labyrinth finished for the first time has no best yet";
    }
    EXPECT_TRUE(played) << "the game never generated the labyrinth that the path was planned on";
}

// ---- a labyrinth file on the command line ------------------------------------------------------

std::string maze_text(int row, int col)
{
    std::string text;
    for (int i = 0; i < 50; i++) {
        std::string line(50, '+');
        if (i == row) line[col] = '0';
        if (i == 10) line[10] = 'F';
        text += line + " \r\n";
    }
    return text;
}

struct ArgumentRecord {
    bool grid_empty_during_rules = false;
    char cell[4] = {};
    int role_x = -1, role_y = -1;
    bool tiles_drawn = false;
    Boxes boxes;
};

struct ArgumentCase {
    const char* name;
    std::string folder;    // the game's folder
    std::string file;      // where the labyrinth lies, below the test's root
    std::string argument;  // as passed; "@" stands for the test's root
    bool loads;
    std::string start_in = "elsewhere";  // the folder the game is started in, below the root
    std::string decoy = "";  // a file that is no labyrinth, below the root, which must not be read
};

// Starts the game in `folder` (created): a relative file argument is typed there.
void start_in(const fs::path& folder)
{
    fs::create_directories(folder);
    if (::chdir(folder.c_str()) != 0) std::abort();
}

std::ostream& operator<<(std::ostream& o, const ArgumentCase& c) { return o << c.name; }

class FileArgument : public testing::TestWithParam<ArgumentCase> {};

TEST_P(FileArgument, OpensTheFileAfterTheRulesScreen)
{
    const ArgumentCase& c = GetParam();
    const fs::path dir = game_folder(c.folder);
    const fs::path root = games_root();
    if (!c.file.empty()) {
        fs::create_directories((root / fs::u8path(c.file)).parent_path());
        std::ofstream(root / fs::u8path(c.file), std::ios::binary) << maze_text(2, 5);
    }
    if (!c.decoy.empty()) {
        fs::create_directories((root / fs::u8path(c.decoy)).parent_path());
        std::ofstream(root / fs::u8path(c.decoy), std::ios::binary) << "not a labyrinth\r\n";
    }
    std::string argument = c.argument;
    if (argument.rfind('@', 0) == 0) argument = root.string() + argument.substr(1);
    const fs::path started_in = root / fs::u8path(c.start_in);
    auto run = play<ArgumentRecord>(dir, {argument}, [&started_in](headless::Script& s, ArgumentRecord& r) {
        start_in(started_in);
        s.probe(50, [&r] {
            r.grid_empty_during_rules =
                std::all_of(&arr[0][0], &arr[0][0] + sizeof arr, [](char ch) { return ch == 0; });
        });
        close_rules(s);
        s.answer_message_box(sys::IDOK);  // the open's error, when there is one
        s.probe(500, [&r] {
            r.cell[0] = arr[2][5];
            r.cell[1] = arr[10][10];
            r.cell[2] = arr[0][0];
            r.role_x = role.x;
            r.role_y = role.y;
            // The tile of (0, 0): the passage picture, or only the background.
            IMAGE bg;
            loadimage(&bg, "other_image/bg.png", W, W);
            r.tiles_drawn = headless::screen()[32 * W + 32] != bg.pixel(32, 32);
        });
        // Save: with nothing loaded the player is told there is nothing to save.
        s.mouse_move(1000, 850, 75);
        s.left_down(1100, 850, 75);
        s.mouse_move(1101, 850, 75);
        s.answer_folder("");
        s.answer_message_box(sys::IDOK);
        s.probe(1200, [&r] { r.boxes.take(); });
        s.close_window(1300);
    });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(run.data.grid_empty_during_rules) << "the file must be read after Back";
    if (c.loads) {
        EXPECT_EQ(run.out, "2 5\n");
        EXPECT_EQ(run.data.cell[0], '0');
        EXPECT_EQ(run.data.cell[1], 'F');
        EXPECT_EQ(run.data.role_x, 2);
        EXPECT_EQ(run.data.role_y, 5);
        EXPECT_TRUE(run.data.tiles_drawn);
        EXPECT_EQ(run.data.boxes.count, 0);
        EXPECT_EQ(run.data.boxes.folder_dialogs, 1);
    } else {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.data.cell[2], 0) << "no labyrinth is generated in place of the file";
        EXPECT_EQ(run.data.role_x, 0);
        EXPECT_FALSE(run.data.tiles_drawn);
        ASSERT_EQ(run.data.boxes.count, 2);
        EXPECT_EQ(run.data.boxes.text[0], ":( File cannot be opened!\n" + c.argument + ": No such file or directory");
        EXPECT_STREQ(run.data.boxes.text[1], ":( Nothing to save: there is no complete labyrinth!");
        EXPECT_EQ(run.data.boxes.folder_dialogs, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileArgument,
    testing::Values(
        ArgumentCase{"relative to the folder it was started in", "game", "work/maze.mma", "maze.mma", true, "work"},
        ArgumentCase{"relative with .. from where it was started", "game", "work/maze.mma", "../maze.mma",
                     true, "work/sub"},
        ArgumentCase{"the folder it was started in comes before the game folder", "game", "work/m/maze.mma",
                     "m/maze.mma", true, "work", "game/m/maze.mma"},
        ArgumentCase{"a newline in the name", "game", "work/two\nlines.mma", "two\nlines.mma", true, "work"},
        ArgumentCase{"relative to the game folder when not where it was started", "game", "game/maze.mma",
                     "maze.mma", true},
        ArgumentCase{"absolute with blanks accents CJK and emoji", "game",
                     "d\xC3\xA9j\xC3\xA0 \xE8\xBF\xB7\xE5\xAE\xAB \xF0\x9F\x98\x80/my maze.mma",
                     "@/d\xC3\xA9j\xC3\xA0 \xE8\xBF\xB7\xE5\xAE\xAB \xF0\x9F\x98\x80/my maze.mma", true},
        ArgumentCase{"game folder with CJK and emoji", "\xE6\xB8\xB8\xE6\x88\x8F \xF0\x9F\x8E\xAE",
                     "\xE6\xB8\xB8\xE6\x88\x8F \xF0\x9F\x8E\xAE/maze.mma", "maze.mma", true},
        ArgumentCase{
            "game folder path over 260 bytes",
            std::string(100, 'x') + "/" + std::string(100, 'y') + "/" + std::string(100, 'z'),
            std::string(100, 'x') + "/" + std::string(100, 'y') + "/" + std::string(100, 'z') + "/maze.mma",
            "maze.mma", true},
        ArgumentCase{"missing file", "game", "", "nowhere.mma", false}));

// Arguments that name no readable labyrinth file: each is refused with the system's reason (or
// ours) on a line of its own, at once. None may block or read without bound: a pipe without a
// writer, a device that never ends, a sparse file of 2 GiB.
struct RefusedRecord {
    double shown_after_ms = -1;  // real time from leaving the rules to the box
    Boxes boxes;
};

struct RefusedCase {
    const char* name;
    std::function<std::string(const fs::path& root)> make;  // makes the case, returns the argument
    std::string reason;
    bool without_rights = false;  // the game runs as a user other than the file's owner
    bool never_opened = false;    // what the argument names must not even be opened
};

std::ostream& operator<<(std::ostream& o, const RefusedCase& c) { return o << c.name; }

class RefusedArgument : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArgument, IsToldWithItsReasonWithoutBlocking)
{
    const RefusedCase& c = GetParam();
    const fs::path dir = game_folder();
    const fs::path root = games_root();
    const std::string argument = c.make(root);
    const bool drop = c.without_rights && ::geteuid() == 0;  // root may read every file
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    if (c.never_opened) ASSERT_GE(::inotify_add_watch(watch, (root / "work").c_str(), IN_OPEN), 0);
    auto run = play<RefusedRecord>(dir, {argument}, [&](headless::Script& s, RefusedRecord& r) {
        start_in(root / "work");
        if (drop && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::abort();
        static std::chrono::steady_clock::time_point left;
        s.probe(90, [] { left = std::chrono::steady_clock::now(); });
        close_rules(s);
        s.answer_message_box(sys::IDOK);
        s.probe(500, [&r] {
            r.shown_after_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - left).count();
            r.boxes.take();
        });
        s.close_window(600);
    });
    ASSERT_FALSE(run.timed_out) << "the game blocked on " << c.name;
    ASSERT_EQ(run.exit_status, 0) << run.err;
    ASSERT_EQ(run.data.boxes.count, 1);
    std::string shown = argument;
    if (shown.size() > 163) shown = shown.substr(0, 80) + "..." + shown.substr(shown.size() - 80);
    std::replace(shown.begin(), shown.end(), '\n', '?');
    EXPECT_EQ(run.data.boxes.text[0], ":( File cannot be opened!\n" + shown + ": " + c.reason);
    EXPECT_EQ(run.data.boxes.style[0], 0x10u);
    EXPECT_LT(run.data.shown_after_ms, 5000) << "a hang guard, not a timing";
    EXPECT_EQ(run.out, "");
    alignas(inotify_event) char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0) << "it was opened";
    ::close(watch);
}

const RefusedCase refused_cases[] = {
    {"a folder", [](const fs::path& root) {
         fs::create_directories(root / "work/maze.mma");
         return std::string("maze.mma");
     }, "a folder, not a file"},
    {"a folder named with ..", [](const fs::path& root) {
         fs::create_directories(root / "work");
         return std::string("..");
     }, "a folder, not a file"},
    {"a pipe without a writer", [](const fs::path& root) {
         fs::create_directories(root / "work");
         if (::mkfifo((root / "work/pipe.mma").c_str(), 0666) != 0) std::abort();
         return std::string("pipe.mma");
     }, "not a regular file (a device or a pipe)", false, true},
    {"a device that never ends", [](const fs::path&) { return std::string("/dev/zero"); },
     "not a regular file (a device or a pipe)"},
    {"a sparse file of 2 GiB", [](const fs::path& root) {
         fs::create_directories(root / "work");
         std::ofstream(root / "work/big.mma") << maze_text(2, 5);
         fs::resize_file(root / "work/big.mma", std::uintmax_t{2} << 30);
         return std::string("big.mma");
     }, "larger than 16 MiB, more than a labyrinth file can be"},
    {"a file of 16 MiB and one byte", [](const fs::path& root) {
         fs::create_directories(root / "work");
         std::ofstream(root / "work/over.mma") << maze_text(2, 5);
         fs::resize_file(root / "work/over.mma", (std::uintmax_t{16} << 20) + 1);
         return std::string("over.mma");
     }, "larger than 16 MiB, more than a labyrinth file can be"},
    {"no rights to read it", [](const fs::path& root) {
         fs::create_directories(root / "work");
         std::ofstream(root / "work/locked.mma") << maze_text(2, 5);
         fs::permissions(root / "work/locked.mma", fs::perms::none);
         fs::permissions(root, fs::perms::all);  // the game itself must still be readable
         return std::string("locked.mma");
     }, "Permission denied", true},
    {"5000 characters", [](const fs::path&) { return std::string(5000, 'x'); }, "File name too long"},
    {"a newline in a missing name", [](const fs::path&) { return std::string("two\nlines.mma"); },
     "No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(Files, RefusedArgument, testing::ValuesIn(refused_cases));

// ---- a file handed in from outside (dropped on the window) ----------------------------------

struct HandedRecord {
    std::uint64_t screen = 0;
    int role_x = -1, role_y = -1;
    int save_dialogs = -1;
    Boxes boxes;
};

std::uint64_t screen_hash()
{
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t p : headless::screen())
        h = (h ^ p) * 1099511628211ull;
    return h;
}

// Starts the game on the labyrinth `start`, leaves the rules and then opens `file`: through the
// side bar's Open with the chooser answering it, or handed in as a dropped file is.
testsupport::ChildRun<HandedRecord> open_after_start(const fs::path& dir, const std::string& start,
                                                     const std::string& file, bool handed)
{
    return play<HandedRecord>(dir, {start}, [&](headless::Script& s, HandedRecord& r) {
        close_rules(s);
        if (handed) {
            s.hand_in_file(1000, file);
        } else {
            s.mouse_move(1000, 850, 125);  // Open
            s.left_down(1020, 850, 125);
            s.mouse_move(1021, 850, 125);  // ends the press after one frame
            s.answer_save_file(file);
        }
        s.answer_message_box(sys::IDOK);  // the error of a file that does not open
        s.mouse_move(1500, 400, 850);
        s.probe(2000, [&r] {
            r.screen = screen_hash();
            r.role_x = role.x;
            r.role_y = role.y;
            r.save_dialogs = static_cast<int>(headless::save_dialogs().size());
            r.boxes.take();
        });
        s.close_window(2100);
    });
}

TEST(HandedFile, OpensAsOpenDoesWithoutTheChooser)
{
    struct Case {
        const char* name;
        std::string text;   // the handed file's content; empty: no such file
        const char* out;    // what the game prints: the start's position, then the file's
        const char* error;  // the message box, or nullptr
    };
    const Case cases[] = {
        {"a labyrinth", maze_text(7, 3), "2 5\n7 3\n", nullptr},
        {"a file in another format", "not a labyrinth\r\n", "2 5\n", ":( File format error!"},
        {"a file that is gone", "", "2 5\n", ":( File cannot be opened!\n@: No such file or directory"},
    };
    for (const Case& c : cases) {
        const fs::path dir = game_folder();
        std::ofstream(dir / "start.mma", std::ios::binary) << maze_text(2, 5);
        const fs::path file = dir / "dropped \xC3\xA9.mma";
        if (!c.text.empty()) std::ofstream(file, std::ios::binary) << c.text;

        const auto handed = open_after_start(dir, "start.mma", file.string(), true);
        const auto chosen = open_after_start(dir, "start.mma", file.string(), false);
        ASSERT_EQ(handed.exit_status, 0) << c.name << ": " << handed.err;
        ASSERT_EQ(chosen.exit_status, 0) << c.name << ": " << chosen.err;
        EXPECT_EQ(handed.out, c.out) << c.name;
        EXPECT_EQ(chosen.out, c.out) << c.name;
        EXPECT_EQ(handed.data.save_dialogs, 0) << c.name << ": a handed-in file asks for no chooser";
        EXPECT_EQ(chosen.data.save_dialogs, 1) << c.name;
        const int boxes = c.error ? 1 : 0;
        ASSERT_EQ(handed.data.boxes.count, boxes) << c.name;
        ASSERT_EQ(chosen.data.boxes.count, boxes) << c.name;
        if (c.error) {
            std::string error = c.error;
            if (const auto at = error.find('@'); at != std::string::npos) error.replace(at, 1, file.string());
            EXPECT_EQ(handed.data.boxes.text[0], error) << c.name;
            EXPECT_EQ(chosen.data.boxes.text[0], error) << c.name;
        }
        EXPECT_EQ(handed.data.role_x, chosen.data.role_x) << c.name;
        EXPECT_EQ(handed.data.role_y, chosen.data.role_y) << c.name;
        EXPECT_EQ(handed.data.screen, chosen.data.screen) << c.name << ": the board differs from Open's";
        if (!c.error) {
            EXPECT_EQ(handed.data.role_x, 7) << c.name;
            EXPECT_EQ(handed.data.role_y, 3) << c.name;
        }
    }
}

// ---- labyrinths by number, and the finish's count ----------------------------------------------

// A labyrinth file whose top-left rows are given; every other cell is wall.
std::string corner_labyrinth(const std::vector<std::string>& rows)
{
    std::string text;
    for (int i = 0; i < 50; i++) {
        std::string line(50, '*');
        if (i < static_cast<int>(rows.size())) line.replace(0, rows[i].size(), rows[i]);
        text += line + " \r\n";
    }
    return text;
}

// One key press of 100 ms for each letter, back to back from `from_ms`.
void walk_keys(headless::Script& s, double from_ms, const std::string& keys)
{
    for (std::size_t k = 0; k < keys.size(); k++)
        s.hold_key(keys[k], from_ms + 100.0 * k, from_ms + 100.0 * (k + 1));
}

struct CountRecord {
    char line[2][96] = {};
    char share[128] = {};
    int titles = 0;
    char title[4][64] = {};
    long long title_number[4] = {};
    bool title_daily[4] = {};
    // At the first countdown frame: pixels that differ from the finish picture in the countdown
    // text's box, in the box of the lines below it, and elsewhere.
    std::int64_t changed_countdown = -1, changed_lines = -1, changed_elsewhere = -1;
    bool window_open = true;

    void take()
    {
        const auto& lines = headless::summary_lines();
        for (std::size_t k = 0; k < lines.size() && k < 2; k++)
            std::strncpy(line[k], lines[k].c_str(), sizeof line[k] - 1);
        std::strncpy(share, headless::summary_share().c_str(), sizeof share - 1);
        const auto& t = headless::titles();
        titles = static_cast<int>(t.size());
        for (int k = 0; k < titles && k < 4; k++) {
            std::strncpy(title[k], t[k].title.c_str(), sizeof title[k] - 1);
            title_number[k] = t[k].number;
            title_daily[k] = t[k].daily;
        }
        window_open = headless::window_open();
    }
};

// Probes the first countdown frame, 500 ms after the finish at `finish_ms`.
void probe_countdown(headless::Script& s, double finish_ms, CountRecord& r)
{
    s.probe(finish_ms + 500, [&r] {
        IMAGE fif_png;
        loadimage(&fif_png, "other_image/fif.png", W, W);
        if (fif_png.getwidth() != W) return;
        r.changed_countdown = r.changed_lines = r.changed_elsewhere = 0;
        const auto& screen = headless::screen();
        for (int y = 0; y < W; y++)
            for (int x = 0; x < W; x++) {
                const bool changed = screen[y * W + x] != fif_png.pixel(x, y);
                if (in_text_box(x, y))
                    r.changed_countdown += changed;
                else if (in_summary(x, y))
                    r.changed_lines += changed;
                else
                    r.changed_elsewhere += changed;
            }
    });
}

// A small labyrinth file walked to 'F' twice on one device: the first finish tells its steps,
// its playing time (without the rules screen opened on the way) and the shortest way; the second
// also the best of both. The countdown stays where it was, and the game ends with 0.
TEST(Finish, TellsStepsTimeTheShortestWayAndTheBest)
{
    const fs::path dir = game_folder();
    std::ofstream(dir / "corridor.mma", std::ios::binary) << corner_labyrinth({"0+*F", "++++", "++++"});

    // A press against the edge first (no step), three steps, the rules screen for 30 s, a wait
    // of a minute, then four steps more: 7 steps, about 65 s of play.
    auto first = play<CountRecord>(
        dir, {"corridor.mma"},
        [](headless::Script& s, CountRecord& r) {
            close_rules(s);
            walk_keys(s, 300, "A");
            walk_keys(s, 1000, "SSD");
            s.mouse_move(2000, 850, 275);
            s.left_down(2020, 850, 275);
            close_rules(s, 32000);
            walk_keys(s, 96000, "DDWW");
            probe_countdown(s, 96300, r);
        },
        [](CountRecord& r) { r.take(); });
    ASSERT_EQ(first.exit_status, 0) << first.err;
    EXPECT_STREQ(first.data.line[0], "7 steps in 1:05 - the shortest way is 5 steps");
    EXPECT_STREQ(first.data.line[1], "") << "no best before the first finish";
    EXPECT_STREQ(first.data.share, "Qirn corridor.mma \xE2\x80\x94 7 steps in 1:05 (shortest 5)");
    ASSERT_EQ(first.data.titles, 1);
    EXPECT_STREQ(first.data.title[0], "Qirn \xE2\x80\x94 corridor.mma");
    EXPECT_EQ(first.data.title_number[0], -1) << "a labyrinth from a file has no number";
    EXPECT_GT(first.data.changed_countdown, 20) << "the countdown text is not at (400, 500)";
    EXPECT_GT(first.data.changed_lines, 50) << "the lines are not drawn below the countdown";
    EXPECT_EQ(first.data.changed_elsewhere, 0) << "the finish picture is covered elsewhere";
    EXPECT_FALSE(first.data.window_open);

    // Fewer steps, more time: the best takes the fewer steps and the shorter time.
    auto second = play<CountRecord>(
        dir, {"corridor.mma"},
        [](headless::Script& s, CountRecord& r) {
            close_rules(s);
            walk_keys(s, 1000, "DS");
            walk_keys(s, 70000, "DDW");
            probe_countdown(s, 70200, r);
        },
        [](CountRecord& r) { r.take(); });
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_STREQ(second.data.line[0], "5 steps in 1:09 - the shortest way is 5 steps");
    EXPECT_STREQ(second.data.line[1], "Your best: 5 steps, 1:05");
    EXPECT_GT(second.data.changed_countdown, 20);
    EXPECT_EQ(second.data.changed_elsewhere, 0);
}

// 'F' walled off from the start: no shortest way to tell. Standing on a start mark at the edge and
// pressing toward it opens the cell behind (as movement does), so the finish is reached anyway.
TEST(Finish, AFileWithoutAWayToTheFinishSaysSo)
{
    const fs::path dir = game_folder();
    std::ofstream(dir / "walled.mma", std::ios::binary) << corner_labyrinth({"0S", "**", "*F"});
    auto run = play<CountRecord>(
        dir, {"walled.mma"},
        [](headless::Script& s, CountRecord& r) {
            close_rules(s);
            walk_keys(s, 1000, "DWSS");
            probe_countdown(s, 1300, r);
        },
        [](CountRecord& r) { r.take(); });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_STREQ(run.data.line[0], "3 steps in 0:00 - no way leads from the start to F");
    EXPECT_STREQ(run.data.share, "Qirn walled.mma \xE2\x80\x94 3 steps in 0:00");
    EXPECT_GT(run.data.changed_countdown, 20);
}

// Opening a file mid-game drops the number from the title and counts afresh.
TEST(Finish, OpeningAFileMidGameDropsTheNumberAndCountsAfresh)
{
    const fs::path dir = game_folder();
    const fs::path file = dir / "corridor.mma";
    std::ofstream(file, std::ios::binary) << corner_labyrinth({"0+*F", "++++"});
    auto run = play<CountRecord>(
        dir, {"--labyrinth=1"},
        [&](headless::Script& s, CountRecord&) {
            close_rules(s);
            walk_keys(s, 1000, "DADA");  // four steps on the numbered labyrinth
            s.hand_in_file(5000, file.string());
            walk_keys(s, 6000, "DSDDW");
        },
        [](CountRecord& r) { r.take(); });
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_STREQ(run.data.line[0], "5 steps in 0:00 - the shortest way is 5 steps");
    ASSERT_EQ(run.data.titles, 2);
    EXPECT_STREQ(run.data.title[0], "Qirn \xE2\x80\x94 labyrinth 1");
    EXPECT_EQ(run.data.title_number[0], 1);
    EXPECT_STREQ(run.data.title[1], "Qirn \xE2\x80\x94 corridor.mma");
    EXPECT_EQ(run.data.title_number[1], -1);
}

struct NumberRecord {
    std::uint64_t grid = 0;
    Boxes boxes;
    bool window_ever_opened = false;
    CountRecord count;
};

std::uint64_t grid_hash()
{
    std::uint64_t h = 1469598103934665603ull;
    for (auto& row : arr)
        for (char c : row)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// The hash of the labyrinth of this number as the game starts it. The grid of this process is
// left as it was: the games run in children forked from here, which begin with it.
std::uint64_t labyrinth_hash(unsigned number)
{
    char kept[QIRN_SIZE][QIRN_SIZE];
    std::memcpy(kept, arr, sizeof arr);
    pl_seed(number);
    start_marks();
    const std::uint64_t h = grid_hash();
    std::memcpy(arr, kept, sizeof arr);
    return h;
}

// A start names its labyrinth: by the time, by --labyrinth=N, or by --daily as the number of the
// current day's first second in UTC, which is the same labyrinth as --labyrinth= of that number.
TEST(LabyrinthNumber, AStartGeneratesTheNamedLabyrinthAndShowsItsNumber)
{
    constexpr long long NOW = 1765900000, TODAY = 1765843200;
    const struct {
        std::vector<std::string> args;
        long long number;
        bool daily;
    } cases[] = {
        {{}, NOW, false},
        {{"--labyrinth=1765843200"}, TODAY, false},
        {{"--daily"}, TODAY, true},
        {{"--labyrinth=4294967295"}, 4294967295ll, false},
    };
    for (const auto& c : cases) {
        const std::string name = c.args.empty() ? "no argument" : c.args[0];
        auto run = play<NumberRecord>(game_folder(), c.args, [](headless::Script& s, NumberRecord& r) {
            s.unix_time = NOW - 1;  // a second passes before the labyrinth is made
            close_rules(s, 1000);
            s.probe(1500, [&r] {
                r.grid = grid_hash();
                r.count.take();
            });
            s.close_window(1600);
        });
        ASSERT_EQ(run.exit_status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.data.grid, labyrinth_hash(static_cast<unsigned>(c.number))) << name;
        ASSERT_EQ(run.data.count.titles, 1) << name;
        EXPECT_EQ(std::string(run.data.count.title[0]),
                  "Qirn \xE2\x80\x94 labyrinth " + std::to_string(c.number))
            << name;
        EXPECT_EQ(run.data.count.title_number[0], c.number) << name;
        EXPECT_EQ(run.data.count.title_daily[0], c.daily) << name;
    }
}

// A number that is none is refused with a message and status 2 before any window opens.
TEST(LabyrinthNumber, ABadNumberIsRefusedWithStatusTwoAndNoWindow)
{
    for (const std::string value : {"abc", "-1", "4294967296", "", "12x"}) {
        auto run = play<NumberRecord>(
            game_folder(), {"--labyrinth=" + value},
            [](headless::Script& s, NumberRecord&) { s.answer_message_box(sys::IDOK); },
            [](NumberRecord& r) {
                r.boxes.take();
                r.window_ever_opened = headless::screen_width() != 0;
            });
        EXPECT_EQ(run.exit_status, 2) << value << ": " << run.err;
        ASSERT_EQ(run.data.boxes.count, 1) << value;
        EXPECT_EQ(std::string(run.data.boxes.text[0]).rfind("Not a labyrinth number: \"" + value + "\"", 0),
                  0u)
            << run.data.boxes.text[0];
        EXPECT_EQ(run.data.boxes.style[0], 0x10u) << value;
        EXPECT_FALSE(run.data.window_ever_opened) << value;
        EXPECT_EQ(run.out, "") << value;
    }
}

}  // namespace
