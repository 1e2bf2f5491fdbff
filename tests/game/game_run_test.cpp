// Whole games: the real main, run in a forked child on the headless backend with a script of
// mouse messages, held keys and dialog answers, against a copy of the game folder with the real
// pictures.
#include "child_run.h"
#include "core.h"
#include "headless.h"
#include "qirn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <queue>
#include <string>
#include <thread>
#include <vector>

int qirn_main(int len, char** path);

namespace {

namespace fs = std::filesystem;
using testsupport::run_in_child;

constexpr int W = 900;
constexpr std::size_t PIXELS = static_cast<std::size_t>(W) * W;

// Screen pixels are 0x00RRGGBB; the game's colours are 0x00BBGGRR.
std::uint32_t rgb(COLORREF c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::string flat_test_name()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// A copy of the staged game folder, named as given, with a stand-in executable that records how
// it was started.
fs::path game_folder(const std::string& name = "game")
{
    const fs::path root = fs::path(testing::TempDir()) / "qirn-games" / flat_test_name();
    fs::remove_all(root);
    const fs::path dir = root / fs::u8path(name);
    fs::create_directories(dir);
    fs::copy(QIRN_GAME_STAGE "/other_image", dir / "other_image", fs::copy_options::recursive);
    fs::copy(QIRN_GAME_STAGE "/role", dir / "role", fs::copy_options::recursive);
    const fs::path exe = dir / "qirn-3.0.5";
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
    const std::string exe = (dir / "qirn-3.0.5").string();
    return run_in_child<T>(headless::Script{}, [&](T& record) {
        headless::Script script;
        script.limit_ms = 120'000;
        script_for(script, record);
        headless::install(std::move(script));
        headless::set_program_path(exe);
        std::vector<std::string> argv_text{exe};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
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
    char text[8][64] = {};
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
            std::strncpy(text[i], boxes[i].text.c_str(), 63);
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
        {819, 25, {}},     {820, 25, {1}},     {850, 0, {1}},      {850, 50, {1, 2}},
        {850, 100, {2, 3}}, {850, 175, {4}},   {899, 300, {6, 7}}, {850, 350, {7}},
        {850, 351, {}},    {600, 25, {}},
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
                    for (int b = 0; b < 7; b++) r.fill[k][b] = headless::screen()[(50 * b + 40) * W + 860];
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

}  // namespace
