// The Windows game in a real window: under wine on a private X display, driven with real pointer
// and key input and checked by screenshots.
#include "harness.h"

#include "child_run.h"
#include "headless.h"
#include "qirn.h"
#include "viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace winharness;

const std::string windows_build = QIRN_WINDOWS_BUILD_DIR;
const std::string game_folder = windows_build + "/out/" QIRN_GAME_NAME;
const std::string game_exe_name = QIRN_GAME_NAME ".exe";
const std::string probe_exe = windows_build + "/tests/wine/qirn_win32_probe.exe";

// Screen colours (0xRRGGBB) of the side bar and the rules screen.
constexpr std::uint32_t button_one_red = 0xAA0000;
constexpr std::uint32_t hover_grey = 0xAAAAAA;
constexpr std::uint32_t back_green = 0x00AA00;

// A scratch folder under /tmp, removed afterwards.
class Scratch {
public:
    Scratch() : root_(trim_line(run("mktemp -d /tmp/qirn-window.XXXXXX"))) {}
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    static std::string trim_line(std::string s)
    {
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    fs::path root_;
};

constexpr int canvas_side = 900;

// The client point that shows the middle of canvas pixel (x, y) in a client area of the given
// size: the picture lies centred, as large as fits.
struct ClientPoint {
    int x, y;
};
ClientPoint client_point(int client_width, int client_height, int x, int y)
{
    const plat::Viewport v = plat::fit_viewport(client_width, client_height, canvas_side, canvas_side);
    const plat::Rect& p = v.picture;
    return {p.left + static_cast<int>((x + 0.5) * (p.right - p.left) / canvas_side),
            p.top + static_cast<int>((y + 0.5) * (p.bottom - p.top) / canvas_side)};
}

// The screenshot's pixel that shows canvas pixel (x, y): the same pixel at 900 x 900.
std::uint32_t at(const plat::Picture& p, int x, int y)
{
    const ClientPoint c = client_point(p.width, p.height, x, y);
    return pixel(p, c.x, c.y);
}

// "mousemove" arguments that put the pointer over canvas pixel (x, y) of a window whose client
// area has the given size.
std::string over(const std::string& window, const Geometry& g, int x, int y)
{
    const ClientPoint c = client_point(g.width, g.height, x, y);
    return "mousemove --window " + window + " " + std::to_string(c.x) + " " + std::to_string(c.y);
}

// Screen checks, in canvas pixels at any scale (solid areas keep their colour when scaled).
bool is_rules_screen(const plat::Picture& p)
{
    return at(p, 130, 770) == back_green && at(p, 450, 450) == 0 && at(p, 850, 25) == 0;
}
bool is_board_screen(const plat::Picture& p)
{
    return at(p, 835, 42) == button_one_red || at(p, 835, 42) == hover_grey;
}

std::uint32_t cell_centre(const plat::Picture& p, int row, int column)
{
    return at(p, 25 + 15 * column + 7, 25 + 15 * row + 7);
}
int red(std::uint32_t c) { return (c >> 16) & 0xFF; }
int green(std::uint32_t c) { return (c >> 8) & 0xFF; }
int blue(std::uint32_t c) { return c & 0xFF; }
bool is_wall(std::uint32_t c) { return red(c) > 150 && green(c) < 100 && blue(c) < 100; }
bool is_figure(std::uint32_t c) { return blue(c) > red(c) + 40 && blue(c) > green(c); }

// Every cell that shows the figure: its disc is blue off the centre (the centre is its arrow).
std::vector<std::pair<int, int>> figure_cells(const plat::Picture& p)
{
    std::vector<std::pair<int, int>> cells;
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 50; ++column)
            if (is_figure(at(p, 25 + 15 * column + 4, 25 + 15 * row + 4))) cells.emplace_back(row, column);
    return cells;
}

class GameWindow : public ::testing::Test {
    friend void expect_time_away_left_out(GameWindow& test, bool minimize);

protected:
    void SetUp() override
    {
        if (!WineEnvironment::ready()) GTEST_SKIP() << "no X display could be started";
        if (!fs::exists(game_folder + "/" + game_exe_name))
            GTEST_SKIP() << "the Windows game is not built: " << game_folder;
        ASSERT_TRUE(start_wine(QIRN_WINE_TEMPLATE));
    }

    // Starts the game from `folder` with the working directory `workdir` and waits for its
    // rules screen.
    void start(const fs::path& folder, const fs::path& workdir, const std::string& environment = "",
               const std::vector<std::string>& args = {})
    {
        game_ = std::make_unique<WineProgram>((folder / game_exe_name).string(), args, workdir.string(),
                                              environment);
        auto id = find_window("Qirn", 90s);
        ASSERT_TRUE(id) << "no game window" << (game_->running() ? "" : " (the program had ended)")
                        << "; output: " << game_->output() << "; wine processes:\n"
                        << wine_processes();
        window_ = *id;
        const Shot shot = wait_for_screen(window_, is_rules_screen, 60s);
        ASSERT_TRUE(shot.matched) << "the rules screen did not show; last screenshot: "
                                  << last_screenshot_path;
    }

    // Clicks "Back" on the rules screen and waits for the board.
    plat::Picture leave_rules()
    {
        EXPECT_TRUE(xdo("mousemove --window " + window_ + " 100 750 click 1"));
        const Shot shot = wait_for_screen(window_, is_board_screen);
        EXPECT_TRUE(shot.matched) << "the side bar did not show after Back";
        return shot.picture.value_or(plat::Picture{});
    }

    void TearDown() override
    {
        if (game_) game_->kill();
        stop_wine();
    }

    std::unique_ptr<WineProgram> game_;
    std::string window_;
};

TEST_F(GameWindow, StartedFromElsewhereOutOfAUnicodeFolderItFindsItsPictures)
{
    Scratch scratch;
    const fs::path folder = scratch.root() / u8"Jeu é 迷宫 😀 & co";
    fs::copy(game_folder, folder, fs::copy_options::recursive);
    const fs::path elsewhere = scratch.root() / "elsewhere";
    fs::create_directories(elsewhere);

    ASSERT_NO_FATAL_FAILURE(start(folder, elsewhere));
    const plat::Picture board = leave_rules();
    ASSERT_GT(board.width, 0);
    // The background picture below the side bar and a tile picture in every cell (none black).
    EXPECT_NE(pixel(board, 850, 600), 0u);
    EXPECT_NE(pixel(board, 450, 850), 0u);
    int black_cells = 0;
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 50; ++column)
            black_cells += cell_centre(board, row, column) == 0;
    EXPECT_EQ(black_cells, 0);
    EXPECT_EQ(figure_cells(board), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_FALSE(fs::exists(folder / "about")) << "the temporary about file is deleted";
}

TEST_F(GameWindow, PointerOverButtonOneTurnsItLightGrey)
{
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    leave_rules();
    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 850 25"));
    EXPECT_TRUE(wait_for_screen(window_, [](const plat::Picture& p) {
                    return pixel(p, 835, 42) == hover_grey;
                }).matched);
    // The neighbour stays as it was; leaving the button turns it red again.
    auto shot = screenshot(window_);
    ASSERT_TRUE(shot);
    EXPECT_NE(pixel(*shot, 835, 92), hover_grey);
    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 500 850"));
    EXPECT_TRUE(wait_for_screen(window_, [](const plat::Picture& p) {
                    return pixel(p, 835, 42) == button_one_red;
                }).matched);
}

// Presses D (or S where the right neighbour is a wall) and checks that the figure moves one cell
// from the start and stays there.
void expect_one_step(const std::string& window, const plat::Picture& board)
{
    ASSERT_EQ(figure_cells(board), (std::vector<std::pair<int, int>>{{0, 0}}));
    // From the start one of the two neighbours is open.
    const bool right_open = !is_wall(cell_centre(board, 0, 1));
    const std::string key = right_open ? "d" : "s";
    const std::pair<int, int> target = right_open ? std::pair{0, 1} : std::pair{1, 0};

    // A short tap, shorter than a step: every press is a step, also one that comes and goes
    // between two looks of the program at its keys.
    ASSERT_TRUE(xdo("windowfocus --sync " + window));
    ASSERT_TRUE(xdo("keydown " + key + " sleep 0.05 keyup " + key));
    const Shot moved = wait_for_screen(
        window,
        [&](const plat::Picture& p) { return figure_cells(p) == std::vector<std::pair<int, int>>{target}; },
        30s);
    EXPECT_TRUE(moved.matched) << "the figure did not move to (" << target.first << ", " << target.second
                               << ")";
    // It stays there: one press is one step.
    poll([] { return false; }, 600ms);
    auto later = screenshot(window);
    ASSERT_TRUE(later);
    EXPECT_EQ(figure_cells(*later), (std::vector<std::pair<int, int>>{target}));
}

TEST_F(GameWindow, AKeyPressMovesTheFigureOneCell)
{
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    expect_one_step(window_, leave_rules());
}

// A labyrinth open along row 0 and column 0, with the figure at (0, 0).
void write_crossing(const fs::path& file)
{
    std::ofstream out(file, std::ios::binary);
    for (int row = 0; row < 50; ++row)
        out << (row == 0 ? "0" + std::string(49, '+') : "+" + std::string(49, '*')) << " \r\n";
}

bool figure_only_at(const plat::Picture& p, int row, int column)
{
    return figure_cells(p) == std::vector<std::pair<int, int>>{{row, column}};
}

// G draws the way to F in magenta over the cells; Shift with D runs along the first row to its
// junction at column 10 and stops there.
TEST_F(GameWindow, GShowsTheWayAndShiftRunsToTheJunction)
{
    Scratch scratch;
    const fs::path file = scratch.root() / "junction.mma";
    {
        std::ofstream out(file, std::ios::binary);
        for (int row = 0; row < 50; ++row) {
            std::string cells(50, '*');
            if (row == 0) cells.replace(0, 16, "0" + std::string(15, '+'));
            if (row > 0) cells[10] = '+';
            if (row == 49) cells.replace(10, 40, std::string(39, '+') + "F");
            out << cells << " \r\n";
        }
    }
    ASSERT_NO_FATAL_FAILURE(start(game_folder, scratch.root(), "", {windows_path(file)}));
    leave_rules();
    constexpr std::uint32_t magenta = 0xFF00FF;
    ASSERT_TRUE(xdo("windowfocus --sync " + window_));
    ASSERT_TRUE(xdo("keydown g sleep 0.09 keyup g"));
    EXPECT_TRUE(wait_for_screen(window_, [&](const plat::Picture& p) {
                    return cell_centre(p, 0, 5) == magenta && cell_centre(p, 30, 10) == magenta &&
                           cell_centre(p, 49, 48) == magenta && cell_centre(p, 0, 12) != magenta;
                }).matched)
        << "G did not draw the way; last screenshot: " << last_screenshot_path;
    ASSERT_TRUE(xdo("keydown shift keydown d sleep 0.1 keyup d keyup shift"));
    EXPECT_TRUE(wait_for_screen(window_, [&](const plat::Picture& p) {
                    return figure_only_at(p, 0, 10) && cell_centre(p, 0, 5) != magenta;
                }, 30s).matched)
        << "Shift+D did not run to the junction; last screenshot: " << last_screenshot_path;
    poll([] { return false; }, 600ms);
    auto later = screenshot(window_);
    ASSERT_TRUE(later);
    EXPECT_TRUE(figure_only_at(*later, 0, 10)) << "the run went on past the junction";
}

// The X keyboard set to a layout for the length of a test; the US one again afterwards.
class KeyboardLayout {
public:
    explicit KeyboardLayout(const std::string& layout)
    {
        ok_ = run("setxkbmap " + layout + " && setxkbmap -query").find(layout) != std::string::npos;
    }
    ~KeyboardLayout() { run("setxkbmap us"); }
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// On a French (AZERTY) keyboard, set before the game starts: arrows, the keys in the W and A
// places (z and q here), the keys labelled W and A (in the Z and Q places here), and quick taps.
TEST_F(GameWindow, ArrowKeysStepTheirWaysAndEveryQuickTapIsAStep)
{
    Scratch scratch;
    const fs::path file = scratch.root() / "crossing.mma";
    write_crossing(file);
    const KeyboardLayout french("fr");
    ASSERT_TRUE(french.ok()) << "the X server did not take the French layout";
    ASSERT_NO_FATAL_FAILURE(start(game_folder, scratch.root(), "", {windows_path(file)}));
    leave_rules();
    ASSERT_TRUE(
        wait_for_screen(window_, [](const plat::Picture& p) { return figure_only_at(p, 0, 0); }).matched);
    ASSERT_TRUE(xdo("windowfocus " + window_));

    const struct {
        const char* key;
        int row, column;
    } steps[] = {{"Right", 0, 1}, {"Left", 0, 0}, {"Down", 1, 0}, {"Up", 0, 0},    {"s", 1, 0},
                 {"z", 0, 0},     {"s", 1, 0},    {"w", 0, 0},    {"Right", 0, 1}, {"a", 0, 0}};
    for (const auto& step : steps) {
        // One xdotool process for the whole press, so a busy machine does not lengthen it.
        ASSERT_TRUE(xdo(std::string("keydown ") + step.key + " sleep 0.03 keyup " + step.key));
        EXPECT_TRUE(
            wait_for_screen(window_,
                            [&](const plat::Picture& p) { return figure_only_at(p, step.row, step.column); })
                .matched)
            << "after " << step.key << " the figure is not at " << step.row << ", " << step.column;
    }

    // Ten taps of D at 13 a second, 20 ms down and 55 ms up: ten steps, no more.
    std::string taps;
    for (int k = 0; k < 10; ++k)
        taps += " keydown d sleep 0.02 keyup d sleep 0.055";
    ASSERT_TRUE(xdo(taps));
    EXPECT_TRUE(
        wait_for_screen(window_, [](const plat::Picture& p) { return figure_only_at(p, 0, 10); }).matched)
        << "ten quick taps did not make ten steps; last screenshot: " << last_screenshot_path;
    poll([] { return false; }, 600ms);
    const auto later = screenshot(window_);
    ASSERT_TRUE(later);
    EXPECT_TRUE(figure_only_at(*later, 0, 10)) << "more than ten steps";
    ASSERT_TRUE(xdo("keydown q sleep 0.03 keyup q"));
    EXPECT_TRUE(
        wait_for_screen(window_, [](const plat::Picture& p) { return figure_only_at(p, 0, 9); }).matched)
        << "q, in the A place, did not step left";
}

#ifdef QIRN_KEY_TIMES
// The X server's times of every key press and release, for the length of a test, and keys held as
// people hold them: the press and the release reach the server MS ms apart.
class KeyWatcher {
public:
    KeyWatcher() : log_(trim(run("mktemp /tmp/qirn-keys.XXXXXX")))
    {
        pid_ = trim(run(quote(QIRN_KEY_TIMES) + " >" + quote(log_) + " 2>&1 & echo $!"));
        ok_ = poll([this] { return whole().find("watching\n") != std::string::npos; }, 10s, 50ms);
    }
    ~KeyWatcher()
    {
        if (!pid_.empty()) run("kill " + pid_);
        std::error_code ignored;
        fs::remove(log_, ignored);
    }
    KeyWatcher(const KeyWatcher&) = delete;
    KeyWatcher& operator=(const KeyWatcher&) = delete;
    bool ok() const { return ok_; }

    // Holds the key with this keysym name `ms` ms; how long the X server saw it held, or -1 when
    // the watcher saw no release.
    long hold(const std::string& key, int ms)
    {
        const std::size_t before = releases();
        run(quote(QIRN_KEY_TIMES) + " hold " + quote(key) + " " + std::to_string(ms));
        if (!poll([&] { return releases() > before; }, 10s, 20ms)) return -1;
        std::istringstream lines(text());
        std::string kind;
        long code = 0, at = 0, down = 0, held = -1;
        while (lines >> kind >> code >> at) {
            if (kind == "press") down = at;
            if (kind == "release") held = at - down;
        }
        return held;
    }

private:
    static std::string trim(std::string s)
    {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        return s;
    }
    std::string whole() const
    {
        std::ifstream in(log_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // What the watcher saw since it started watching.
    std::string text() const
    {
        const std::string all = whole();
        const auto start = all.find("watching\n");
        return start == std::string::npos ? all : all.substr(start + 9);
    }
    std::size_t releases() const
    {
        std::size_t n = 0;
        const std::string all = text();
        for (std::size_t at = all.find("release"); at != std::string::npos; at = all.find("release", at + 1))
            ++n;
        return n;
    }
    std::string log_, pid_;
    bool ok_ = false;
};

// The steps a key held `held` ms (as the X server saw it) makes: one for the press, and from
// 250 ms on one more per 100 ms (10 ms allowed for the clocks' grain).
int steps_for(long held)
{
    const long h = held + 10;
    return h < 250 ? 1 : 2 + static_cast<int>((h - 250) / 100);
}

// The figure's column on row 0 once it has stood still for half a second, or -1.
int resting_column(const std::string& window)
{
    int last = -2, now = -1;
    poll(
        [&] {
            const auto shot = screenshot(window);
            const auto cells = shot ? figure_cells(*shot) : std::vector<std::pair<int, int>>{};
            now = cells.size() == 1 && cells[0].first == 0 ? cells[0].second : -1;
            const bool still = now >= 0 && now == last;
            last = now;
            return still;
        },
        30s, 500ms);
    return now;
}

// Presses as people make them, 60 to 200 ms as the X server sees them: one step each, right with
// D and back with the arrow; a key held 700 ms walks, one step for the press and one every 100 ms
// from 250 ms on.
TEST_F(GameWindow, APressAsPeoplePressIsOneStepAndAHoldWalks)
{
    Scratch scratch;
    const fs::path file = scratch.root() / "crossing.mma";
    write_crossing(file);
    ASSERT_NO_FATAL_FAILURE(start(game_folder, scratch.root(), "", {windows_path(file)}));
    leave_rules();
    ASSERT_TRUE(
        wait_for_screen(window_, [](const plat::Picture& p) { return figure_only_at(p, 0, 0); }).matched);
    ASSERT_TRUE(xdo("windowfocus --sync " + window_));
    KeyWatcher keys;
    ASSERT_TRUE(keys.ok()) << "the key watcher did not start";

    int column = 0;
    std::string seen;
    for (const char* key : {"d", "Left"}) {
        for (int ms : {60, 90, 120, 150, 200}) {
            const long held = keys.hold(key, ms);
            ASSERT_GE(held, 0) << "the key watcher saw no release of " << key;
            const int way = std::string(key) == "d" ? 1 : -1;
            const int at = resting_column(window_);
            seen += " " + std::to_string(ms) + ":" + std::to_string(held) + "=" + std::to_string((at - column) * way);
            // A press the machine stretched past the walk's delay may rightly walk on.
            EXPECT_GE((at - column) * way, 1) << key << " held " << held << " ms";
            EXPECT_LE((at - column) * way, steps_for(held)) << key << " held " << held << " ms";
            column = at;
        }
    }
    std::printf("presses (ms asked:seen by the X server=steps):%s\n", seen.c_str());

    const long held = keys.hold("d", 700);
    ASSERT_GE(held, 0);
    const int walked = resting_column(window_) - column;
    std::printf("d held %ld ms: %d steps\n", held, walked);
    EXPECT_GE(walked, 4) << "d held " << held << " ms did not walk";
    EXPECT_LE(walked, steps_for(held)) << "d held " << held << " ms";
}

// The time the game kept for a finish in three steps, from the bests file in the prefix's
// application data folder; -1 when there is none.
long kept_ms()
{
    const char* prefix = getenv("WINEPREFIX");
    if (!prefix) return -1;
    const std::string found = run("find " + quote(std::string(prefix) + "/drive_c/users") +
                                  " -name bests.txt -path '*qirn*' 2>/dev/null | head -n1");
    std::ifstream in(found.substr(0, found.find('\n')));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long steps = 0, ms = -1;
        if (fields >> name >> steps >> ms && name[0] == 'f' && steps == 3) return ms;
    }
    return -1;
}

// After the first step of three to the finish the player turns away for 4 s and comes back: to
// another window (`minimize` false: only the first second away counts) or by minimizing the window
// under a window manager (none counts). The time kept for the finish leaves out what no one could
// play.
void expect_time_away_left_out(GameWindow& test, bool minimize)
{
    Scratch scratch;
    const fs::path file = scratch.root() / "corridor.mma";
    {
        std::ofstream out(file, std::ios::binary);
        for (int row = 0; row < 50; ++row)
            out << (row == 0 ? "0++F" + std::string(46, '*') : std::string(50, '*')) << " \r\n";
    }
    std::optional<std::string> other;
    std::string manager;
    if (minimize) {
        manager = run("openbox --sm-disable >/dev/null 2>&1 & echo $!");
        ASSERT_TRUE(poll([] { return run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window") != std::string::npos; }, 20s))
            << "the window manager did not start";
    } else {
        run("xmessage -name other -title Other 'another window' >/dev/null 2>&1 &");
        other = find_window("Other", 30s);
        ASSERT_TRUE(other) << "no other window to take the focus";
    }
    KeyWatcher keys;
    ASSERT_TRUE(keys.ok()) << "the key watcher did not start";
    ASSERT_NO_FATAL_FAILURE(test.start(game_folder, scratch.root(), "", {windows_path(file)}));
    const std::string& window = test.window_;
    test.leave_rules();
    ASSERT_TRUE(wait_for_screen(window, [](const plat::Picture& p) { return figure_only_at(p, 0, 0); }).matched);
    ASSERT_TRUE(minimize ? xdo("windowactivate " + window) : xdo("windowfocus --sync " + window));
    using clock = std::chrono::steady_clock;
    const auto ms = [](clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    ASSERT_GE(keys.hold("d", 90), 0);
    const auto first = clock::now() - 90ms;  // the step came at the press, and started the clock
    ASSERT_TRUE(wait_for_screen(window, [](const plat::Picture& p) { return figure_only_at(p, 0, 1); }).matched)
        << "no first step";
    const auto away_from = clock::now();
    ASSERT_TRUE(minimize ? xdo("windowminimize --sync " + window) : xdo("windowfocus --sync " + *other));
    std::this_thread::sleep_for(4s);
    // Back as a person comes back: the window brought back (wine takes the focus back from another
    // window only with a click, here on the board: a wall).
    if (minimize) {
        ASSERT_TRUE(xdo("windowactivate " + window));
    } else {
        ASSERT_TRUE(xdo("windowfocus --sync " + window));
        ASSERT_TRUE(xdo("mousemove --window " + window + " 400 400 click 1"));
    }
    const auto back = clock::now();
    ASSERT_TRUE(poll([&] { return shown(window); }, 10s));
    std::this_thread::sleep_for(800ms);
    ASSERT_GE(keys.hold("d", 90), 0);
    ASSERT_TRUE(wait_for_screen(window, [](const plat::Picture& p) { return figure_only_at(p, 0, 2); }).matched)
        << "no step after the window came back; last screenshot: " << last_screenshot_path;
    ASSERT_GE(keys.hold("d", 90), 0);
    const auto finished = clock::now() - 90ms;
    long kept = -1;
    EXPECT_TRUE(poll([&] { return (kept = kept_ms()) >= 0; }, 20s)) << "no best of 3 steps kept";
    // In sight: from the first step until the turn away began, and from the return to the finish.
    const long in_sight = static_cast<long>(ms(away_from - first) + ms(finished - back));
    const long counted = in_sight + (minimize ? 0 : 1000);
    std::printf("%s: %ld ms kept, %ld ms in sight and 4 s away\n", minimize ? "minimized" : "focus elsewhere",
                kept, in_sight);
    // 600 ms for the events' way through the X server and wine.
    EXPECT_GE(kept, counted - 600);
    EXPECT_LE(kept, counted + 600);
    EXPECT_TRUE(test.game_->wait(30s)) << "the game did not end after its finish";
    if (!manager.empty()) run("kill " + manager);
}

TEST_F(GameWindow, ThePlayingTimeCountsOnlyTheFirstSecondOfALostFocus)
{
    expect_time_away_left_out(*this, false);
}

TEST_F(GameWindow, ThePlayingTimeStandsWhileTheWindowIsMinimized)
{
    if (run("command -v openbox").empty()) GTEST_SKIP() << "no window manager here (openbox)";
    expect_time_away_left_out(*this, true);
}
#endif

// Types `text` into the focused field of dialog `box` and presses `key`, until `done` holds
// (checked for 15 s after each try) or the dialog has gone. Under load a dialog can show before
// it takes keys: a try whose keys were lost is typed again into the emptied field, up to four
// times.
bool answer_dialog(const std::string& box, const std::string& title, const std::string& text,
                   const std::string& key, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        xdo("windowfocus " + box);
        if (!text.empty()) {
            xdo("key --clearmodifiers End shift+Home BackSpace");
            xdo("type --delay 20 " + quote(text));
        }
        xdo("key --clearmodifiers " + key);
        if (poll(done, 15s)) return true;
        if (!find_window(title, 0ms)) return done();
    }
    std::fprintf(stderr, "the dialog '%s' did not take '%s' and %s after four tries\n", title.c_str(),
                 text.c_str(), key.c_str());
    return false;
}

// Save's folder picker, which opens now, gets `folder` typed and Return, and the name box opens.
void choose_save_folder(const fs::path& folder)
{
    auto picker = find_window("Select Folder", 60s);
    ASSERT_TRUE(picker) << "the folder picker did not open";
    ASSERT_TRUE(answer_dialog(*picker, "Select Folder", windows_path(folder), "Return", [] {
        return find_window("Save", 0ms).has_value();
    })) << "the name box did not open after the folder was chosen";
}

// Save: the folder picker gets `folder` typed and Return; the name box gets "maze" and then
// `answer` (Return for OK, Escape for Cancel).
void save_through_dialogs(const std::string& window, const fs::path& folder, const std::string& answer,
                          const std::string& name = "maze")
{
    ASSERT_TRUE(xdo("mousemove --window " + window + " 850 75 click 1"));
    ASSERT_NO_FATAL_FAILURE(choose_save_folder(folder));

    auto name_box = find_window("Save", 60s);
    ASSERT_TRUE(name_box) << "the name box did not open";
    ASSERT_TRUE(answer_dialog(*name_box, "Save", name, answer, [] { return !find_window("Save", 0ms); }))
        << "the name box did not close on " << answer;
}

TEST_F(GameWindow, SaveThroughTheRealFolderPickerWritesTheLabyrinth)
{
    Scratch scratch;
    const fs::path saves = scratch.root() / "saved games";
    fs::create_directories(saves);
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    leave_rules();
    ASSERT_NO_FATAL_FAILURE(save_through_dialogs(window_, saves, "Return"));

    const fs::path file = saves / "maze.mma";
    ASSERT_TRUE(poll([&] { return fs::exists(file) && fs::file_size(file) == 2650; }, 20s))
        << "no labyrinth file of 2650 bytes in " << saves;
    std::ifstream in(file, std::ios::binary);
    std::string first_line(53, '\0');
    in.read(first_line.data(), 53);
    EXPECT_EQ(first_line.substr(50), " \r\n");
    EXPECT_EQ(first_line[0], '0') << "the player's cell at the start";
    EXPECT_TRUE(game_->running()) << "the game goes on after saving";
}

// The text of the message box titled `caption`, as the probe reads it from the box itself (its
// line ends as "\n").
std::string box_text(const fs::path& scratch, const std::string& caption)
{
    const fs::path out = scratch / "box-text.txt";
    fs::remove(out);
    WineProgram probe(probe_exe, {"--box-text", windows_path(out), caption}, scratch.string());
    probe.wait(40s);
    std::ifstream in(out, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, "\n");
    return text;
}

// Saving onto a file that is there asks first, and OK replaces it whole; a name that Windows
// cannot hold (here with a colon, which would name a stream of another file) is refused.
TEST_F(GameWindow, SavingOntoAFileAsksAndReplacesItAndANameWithAColonIsRefused)
{
    Scratch scratch;
    const fs::path saves = scratch.root() / "saved games";
    fs::create_directories(saves);
    std::ofstream(saves / "maze.mma", std::ios::binary) << "an older file";
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    leave_rules();
    ASSERT_NO_FATAL_FAILURE(save_through_dialogs(window_, saves, "Return"));
    auto question = find_window("Prompt", 60s);
    ASSERT_TRUE(question) << "no question before replacing the file";
    EXPECT_EQ(box_text(scratch.root(), "Prompt"), "\"maze.mma\" already exists. Replace it?");
    ASSERT_TRUE(answer_dialog(*question, "Prompt", "", "Return", [] { return !find_window("Prompt", 0ms); }));
    const fs::path file = saves / "maze.mma";
    EXPECT_TRUE(poll([&] { return fs::file_size(file) == 2650; }, 20s))
        << "the file was not replaced whole: " << fs::file_size(file) << " bytes";

    ASSERT_NO_FATAL_FAILURE(save_through_dialogs(window_, saves, "Return", "a:b"));
    auto refusal = find_window("Prompt", 60s);
    ASSERT_TRUE(refusal) << "no box refusing the name";
    EXPECT_EQ(box_text(scratch.root(), "Prompt"), ":( Save failed: the name cannot hold a path!");
    ASSERT_TRUE(answer_dialog(*refusal, "Prompt", "", "Return", [] { return !find_window("Prompt", 0ms); }));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(saves))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"maze.mma"});
    EXPECT_TRUE(game_->running());
}

TEST_F(GameWindow, CancellingTheNameBoxWritesNothingAndTheGameGoesOn)
{
    Scratch scratch;
    const fs::path saves = scratch.root() / "saved games";
    fs::create_directories(saves);
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    leave_rules();
    ASSERT_NO_FATAL_FAILURE(save_through_dialogs(window_, saves, "Escape"));

    EXPECT_TRUE(poll([&] { return !find_window("Save", 0ms); }, 30s)) << "the name box stays open";
    // The frame loop runs again: the pointer over button 1 turns it grey.
    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 850 25"));
    EXPECT_TRUE(wait_for_screen(window_, [](const plat::Picture& p) {
                    return pixel(p, 835, 42) == hover_grey;
                }).matched);
    EXPECT_TRUE(fs::is_empty(saves));
    EXPECT_TRUE(game_->running());
}

// A labyrinth file of all passage, the player at row 10, column 20, the finish in its corner.
void write_open_labyrinth(const fs::path& file)
{
    std::ofstream out(file, std::ios::binary);
    for (int row = 0; row < 50; ++row) {
        std::string line(50, '+');
        if (row == 10) line[20] = '0';
        if (row == 49) line[49] = 'F';
        out << line << " \r\n";
    }
}

bool figure_at_10_20(const plat::Picture& p)
{
    return figure_cells(p) == std::vector<std::pair<int, int>>{{10, 20}};
}

// How the shell starts the game for an opened file: its full path as the only argument.
TEST_F(GameWindow, StartedWithAFilePathHoldingBlanksAccentsAndCjkItLoadsThatFile)
{
    Scratch scratch;
    const fs::path folder = scratch.root() / u8"saved labyrinths é 迷宫";
    fs::create_directories(folder);
    const fs::path file = folder / u8"my maze é 迷.mma";
    write_open_labyrinth(file);

    ASSERT_NO_FATAL_FAILURE(start(game_folder, scratch.root(), "", {windows_path(file)}));
    leave_rules();
    const Shot loaded = wait_for_screen(window_, figure_at_10_20);
    EXPECT_TRUE(loaded.matched) << "the figure is not at (10, 20) after start-up with the file";
    EXPECT_TRUE(poll([&] { return game_->output().find("10 20") != std::string::npos; }, 30s))
        << "the player's position was not written to standard output: " << game_->output();
}

// A relative path typed at a prompt means a file below the folder the game was started in, not
// below the game's own folder.
TEST_F(GameWindow, StartedWithARelativePathItLoadsTheFileFromWhereItWasStarted)
{
    Scratch scratch;
    fs::create_directories(scratch.root() / "saves");
    write_open_labyrinth(scratch.root() / "saves" / "short.mma");

    ASSERT_NO_FATAL_FAILURE(start(game_folder, scratch.root(), "", {"saves\\short.mma"}));
    leave_rules();
    EXPECT_TRUE(wait_for_screen(window_, figure_at_10_20).matched)
        << "the file named relative to where the game was started is not shown";
    EXPECT_TRUE(poll([&] { return game_->output().find("10 20") != std::string::npos; }, 30s))
        << "the player's position was not written to standard output: " << game_->output();
}

// A file argument that cannot be opened is told with the name as typed and the reason on a line
// of its own: the system's words for a missing file, ours for a folder.
class RefusedFileArgument : public GameWindow {
protected:
    void expect_told(const std::string& typed, const char* reason)
    {
        Scratch scratch;
        fs::create_directories(scratch.root() / "saves");
        ASSERT_NO_FATAL_FAILURE(start(game_folder, scratch.root(), "", {typed}));
        ASSERT_TRUE(xdo("mousemove --window " + window_ + " 100 750 click 1"));
        auto box = find_window("Prompt", 60s);
        ASSERT_TRUE(box) << "no box about the file";
        const std::string text = box_text(scratch.root(), "Prompt");
        const std::string head = ":( File cannot be opened!\n" + typed + ": ";
        ASSERT_EQ(text.substr(0, head.size()), head) << text;
        const std::string said = text.substr(head.size());
        if (reason) {
            EXPECT_EQ(said, reason);
        } else {
            EXPECT_FALSE(said.empty());
            EXPECT_EQ(said.find("error "), std::string::npos) << "no words of the system's: " << said;
        }
        ASSERT_TRUE(answer_dialog(*box, "Prompt", "", "Return", [] { return !find_window("Prompt", 0ms); }));
        EXPECT_TRUE(game_->running());
    }
};

TEST_F(RefusedFileArgument, AMissingFileWithTheSystemsReason) { expect_told("saves\\nothing.mma", nullptr); }
TEST_F(RefusedFileArgument, AFolderWithOurReason) { expect_told("saves", "a folder, not a file"); }

TEST_F(GameWindow, OpenThroughTheRealFileChooserLoadsTheLabyrinth)
{
    Scratch scratch;
    const fs::path file = scratch.root() / "chosen maze.mma";
    write_open_labyrinth(file);
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    leave_rules();

    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 850 125 click 1"));
    auto chooser = find_window("Save As", 60s);
    ASSERT_TRUE(chooser) << "the file chooser did not open";
    ASSERT_TRUE(answer_dialog(*chooser, "Save As", windows_path(file), "Return", [] {
        return !find_window("Save As", 0ms);
    })) << "the file chooser did not close on Return";

    const Shot loaded = wait_for_screen(window_, figure_at_10_20);
    EXPECT_TRUE(loaded.matched) << "the figure is not at (10, 20) after opening the file";
    if (loaded.picture) {
        // The generated labyrinth had walls; the file has none.
        int walls = 0;
        for (int row = 0; row < 50; ++row)
            for (int column = 0; column < 50; ++column)
                walls += is_wall(cell_centre(*loaded.picture, row, column));
        EXPECT_EQ(walls, 0) << "the board was not redrawn from the file";
    }
    EXPECT_TRUE(poll([&] { return game_->output().find("10 20") != std::string::npos; }, 30s))
        << "the player's position was not written to standard output: " << game_->output();
}

TEST_F(GameWindow, RestartFromAFolderWithCommandCharactersStartsANewInstance)
{
    Scratch scratch;
    const fs::path folder = scratch.root() / u8"a b & c (é)";
    fs::copy(game_folder, folder, fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(start(folder, scratch.root()));
    leave_rules();

    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 850 175 click 1"));
    auto box = find_window("Prompt", 60s);
    ASSERT_TRUE(box) << "no confirmation box";
    ASSERT_TRUE(answer_dialog(*box, "Prompt", "", "Return", [] { return !find_window("Prompt", 0ms); }))
        << "the box did not close on Return";
    EXPECT_EQ(game_->wait(60s), 0) << "the first instance ends with status 0";

    // The first window is gone with its process; the new instance opens its own on the rules
    // screen (X may hand it the same window id).
    auto second = find_window("Qirn", 90s);
    ASSERT_TRUE(second) << "no new game window";
    EXPECT_TRUE(wait_for_screen(*second, is_rules_screen).matched);
}

TEST_F(GameWindow, ClosingTheWindowEndsTheGameWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    // Closing works while the rules screen blocks the main thread. Alt+F4 that reached the
    // window before it took keys is pressed again.
    std::optional<int> status;
    for (int attempt = 0; attempt < 4 && !status; ++attempt) {
        xdo("windowfocus " + window_);
        ASSERT_TRUE(xdo("key alt+F4"));
        status = game_->wait(15s);
    }
    EXPECT_EQ(status, 0);
}

// The table of labyrinths by number that the game's unit tests and the page check too: each
// number, given as --labyrinth=N, draws the labyrinth of its digest and names it in the title.
TEST_F(GameWindow, EachNumberOfTheTableDrawsItsLabyrinthAndNamesIt)
{
    std::ifstream table(QIRN_LABYRINTH_TABLE);
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string number, digest;
        fields >> number >> digest;
        ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder, "", {"--labyrinth=" + number}));
        const plat::Picture board = leave_rules();
        ASSERT_GT(board.width, 0) << number;
        // FNV-1a over the drawn cells, row by row: '#' for a wall tile, '.' for any other.
        unsigned long long h = 14695981039346656037ull;
        for (int row = 0; row < 50; ++row)
            for (int column = 0; column < 50; ++column)
                h = (h ^ static_cast<unsigned char>(is_wall(cell_centre(board, row, column)) ? '#' : '.')) *
                    1099511628211ull;
        char drawn[17];
        std::snprintf(drawn, sizeof drawn, "%016llx", h);
        EXPECT_EQ(drawn, digest) << "labyrinth " << number;
        const std::string title = "Qirn \xE2\x80\x94 labyrinth " + number;
        EXPECT_TRUE(poll([&] { return window_title(window_) == title; }, 10s))
            << "the title is " << window_title(window_).value_or("gone") << ", not " << title;
        game_->kill();
        game_.reset();
        // The pointer off the next window's "Back", which would show it lit.
        xdo("mousemove 1200 1000");
        ++checked;
    }
    EXPECT_GE(checked, 5) << QIRN_LABYRINTH_TABLE;
}

// Exit with OK, and the close box while the exit box is open (the game's thread waits in the box,
// the window's thread ends the program): both end it with status 0, with the pointer moving over
// the board meanwhile.
TEST_F(GameWindow, ExitAndTheCloseBoxOverTheExitBoxEndTheGameWithStatusZero)
{
    for (const bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box over the exit box" : "exit, OK");
        ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
        leave_rules();
        for (int x = 100; x < 400; x += 20) {
            ASSERT_TRUE(xdo("mousemove --window " + window_ + " " + std::to_string(x) + " 400"));
            poll([] { return false; }, 16ms);
        }
        ASSERT_TRUE(xdo("mousemove --window " + window_ + " 860 25 click 1"));
        auto box = find_window("Prompt", 60s);
        ASSERT_TRUE(box) << "no exit box";
        if (close_box) {
            ASSERT_TRUE(xdo("mousemove --window " + window_ + " 300 420"));
            ASSERT_TRUE(press_close_box(window_));
        } else {
            ASSERT_TRUE(answer_dialog(*box, "Prompt", "", "Return", [] { return !find_window("Prompt", 0ms); }))
                << "the box did not close on Return";
        }
        EXPECT_EQ(game_->wait(30s), 0);
        game_.reset();
    }
}

// How many shown windows have exactly this title.
int shown_count(const std::string& title)
{
    const std::string ids = run("xdotool search --onlyvisible --name " + quote("^" + title + "$") + " 2>/dev/null");
    return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
}

// A click as people make it: the button held about 90 ms.
bool click(const std::string& window, int x, int y)
{
    return xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
               " mousedown 1 sleep 0.09 mouseup 1");
}

// Every box and dialog that another program closes (the close message a window manager sends for
// its close box) ends as its Cancel, and the game goes on: the exit box, Save's folder picker and
// name box, and Open's file chooser, one after the other in one game. Then ten quick clicks on
// ">>>" bring up one exit box; and OK there ends the game with status 0.
TEST_F(GameWindow, EachBoxAndDialogClosedFromOutsideIsItsCancelAndTheGameGoesOn)
{
    Scratch scratch;
    const fs::path saves = scratch.root() / "saved games";
    fs::create_directories(saves);
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    leave_rules();

    const struct {
        const char* name;
        int y;  // the side bar button that opens it
        const char* title;
    } cases[] = {
        {"the exit box", 25, "Prompt"},
        {"the folder picker", 75, "Select Folder"},
        {"the name box", 75, "Save"},
        {"the file chooser", 125, "Save As"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(click(window_, 850, c.y));
        if (std::string(c.title) == "Save") {
            ASSERT_NO_FATAL_FAILURE(choose_save_folder(saves));
        }
        auto dialog = find_window(c.title, 60s);
        ASSERT_TRUE(dialog) << "it did not open";
        ASSERT_TRUE(press_close_box(*dialog));
        EXPECT_TRUE(poll([&] { return shown_count(c.title) == 0; }, 30s)) << "it did not close";
        ASSERT_TRUE(game_->running()) << "the game ended";
        // Nothing else opens in its place.
        poll([] { return false; }, 1s);
        EXPECT_EQ(shown_count("Save"), 0) << "a name box came after it";
    }
    EXPECT_TRUE(fs::is_empty(saves)) << "the name box's close saved a file";

    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(click(window_, 860, 25));
        poll([] { return false; }, 60ms);
    }
    auto box = find_window("Prompt", 60s);
    ASSERT_TRUE(box) << "no exit box after ten clicks";
    poll([] { return false; }, 1s);
    EXPECT_EQ(shown_count("Prompt"), 1) << "more than one exit box";
    ASSERT_TRUE(press_close_box(*box));
    ASSERT_TRUE(poll([] { return shown_count("Prompt") == 0; }, 30s)) << "the exit box did not close";
    poll([] { return false; }, 2s);
    EXPECT_EQ(shown_count("Prompt"), 0) << "a click made behind the box brought up another";

    ASSERT_TRUE(click(window_, 860, 25));
    box = find_window("Prompt", 60s);
    ASSERT_TRUE(box) << "no exit box: the game did not go on";
    ASSERT_TRUE(answer_dialog(*box, "Prompt", "", "Return", [] { return !find_window("Prompt", 0ms); }))
        << "the box did not close on Return";
    EXPECT_EQ(game_->wait(30s), 0);
}

// Started with a labyrinth file from a command prompt of the user's own (a console window of
// wine's, not the program's), the game leaves that window shown, and the command processor in it
// reads the game's exit status once its window is closed.
TEST_F(GameWindow, StartedFromAConsoleWithAFileItLeavesTheConsoleShownAndTheConsoleReadsItsStatus)
{
    Scratch scratch;
    const fs::path file = scratch.root() / "console maze.mma";
    write_open_labyrinth(file);
    const fs::path batch = scratch.root() / "from console.bat";
    {
        std::ofstream out(batch, std::ios::binary);
        out << "@echo off\r\n"
               "title qirn-console\r\n"
               // A status other than the game's, so that the one read afterwards is the game's.
               "cmd /c exit 7\r\n"
            << '"' << windows_path(fs::path(game_folder) / game_exe_name) << "\" \"" << windows_path(file)
            << "\"\r\n"
               "echo %ERRORLEVEL%\r\n"
               // The status the console read, also in its title, where the test can read it.
               "title qirn-console status %ERRORLEVEL%\r\n";
    }
    WineProgram console("wineconsole", {"cmd", "/k", windows_path(batch)}, scratch.root().string());
    auto console_window = find_window_matching("^qirn-console", 90s);
    ASSERT_TRUE(console_window) << "no console window; output: " << console.output();

    auto game_window = find_window("Qirn", 90s);
    ASSERT_TRUE(game_window) << "no game window";
    window_ = *game_window;
    ASSERT_TRUE(wait_for_screen(window_, is_rules_screen).matched)
        << "the rules screen did not show; last screenshot: " << last_screenshot_path;
    leave_rules();
    EXPECT_TRUE(wait_for_screen(window_, figure_at_10_20).matched)
        << "the file given on the command line is not shown";
    EXPECT_TRUE(shown(*console_window)) << "the game hid the user's console";

    ASSERT_TRUE(press_close_box(window_));
    std::optional<std::string> title;
    EXPECT_TRUE(
        poll([&] { return (title = window_title(*console_window)) && *title != "qirn-console"; }, 60s))
        << "the game did not end within 60 s of its close box";
    EXPECT_EQ(title, "qirn-console status 0");
    EXPECT_TRUE(shown(*console_window)) << "the console is not shown after the game ended";
    EXPECT_FALSE(find_window_matching("^Qirn( |$)", 0ms)) << "the game window is still there";
}

// ---- The window fitted to the screen: other screen sizes and display scales ----

// The rules screen as the canvas draws it (the headless backend, the game's own screen
// function), to compare a window at scale 1 with, pixel for pixel.
std::vector<std::uint32_t> rules_screen_reference()
{
    const std::string file = run("mktemp /tmp/qirn-rules.XXXXXX");
    const std::string path = file.substr(0, file.find('\n'));
    const auto child = testsupport::run_child(
        [&] {
            headless::Script script;
            script.probe(200, [&] {
                const auto& screen = headless::screen();
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(screen.data()),
                           static_cast<std::streamsize>(screen.size() * sizeof screen[0]));
            });
            // Then "Back", so that the screen's loop returns.
            script.mouse_move(300, 100, 750);
            script.left_down(310, 100, 750);
            headless::install(std::move(script));
            initgraph(WINDOW_WIDTH, WINDOW_HEIGHT, 0);
            rule();
            return 0;
        },
        20s);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(canvas_side) * canvas_side);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(pixels.data()),
            static_cast<std::streamsize>(pixels.size() * sizeof pixels[0]));
    const bool complete =
        child.exit_status == 0 && in.gcount() == static_cast<std::streamsize>(pixels.size() * 4);
    fs::remove(path);
    if (!complete) return {};
    return pixels;
}

// The game on an X screen of its own size, in a prefix whose display scale is set.
class FittedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(game_folder + "/" + game_exe_name))
            GTEST_SKIP() << "the Windows game is not built: " << game_folder;
    }

    void start_on(const std::string& screen, int log_pixels)
    {
        xvfb_ = std::make_unique<Xvfb>(screen);
        ASSERT_TRUE(xvfb_->ok()) << "no X display";
        // The display scale wine gives to programs, in dots per inch (96 is 100 %). Written in the
        // prefix before its server starts, so that the game is the first program of the session.
        ASSERT_TRUE(make_wine_prefix(QIRN_WINE_TEMPLATE));
        ASSERT_TRUE(set_user_dword("Control Panel\\Desktop", "LogPixels", static_cast<unsigned>(log_pixels)));
        ASSERT_TRUE(start_wine(QIRN_WINE_TEMPLATE));
        game_ = std::make_unique<WineProgram>(game_folder + "/" + game_exe_name, std::vector<std::string>{},
                                              game_folder);
        auto id = find_window("Qirn", 90s);
        ASSERT_TRUE(id) << "no game window" << (game_->running() ? "" : " (the program had ended)")
                        << "; output: " << game_->output() << "; wine processes:\n"
                        << wine_processes();
        window_ = *id;
        ASSERT_TRUE(wait_for_screen(window_, is_rules_screen).matched)
            << "the rules screen did not show; last screenshot: " << last_screenshot_path;
        auto g = geometry(window_);
        ASSERT_TRUE(g);
        client_ = *g;
    }

    // Clicks "Back" where it is shown and waits for the board.
    plat::Picture leave_rules()
    {
        EXPECT_TRUE(xdo(over(window_, client_, 100, 750) + " click 1"));
        const Shot shot = wait_for_screen(window_, is_board_screen);
        EXPECT_TRUE(shot.matched) << "the side bar did not show after Back; last screenshot: "
                                  << last_screenshot_path;
        return shot.picture.value_or(plat::Picture{});
    }

    void TearDown() override
    {
        if (game_) game_->kill();
        stop_wine();
        xvfb_.reset();
    }

    std::unique_ptr<Xvfb> xvfb_;
    std::unique_ptr<WineProgram> game_;
    std::string window_;
    Geometry client_;
};

bool inside(const Geometry& g, int screen_width, int screen_height)
{
    return g.x >= 0 && g.y >= 0 && g.x + g.width <= screen_width && g.y + g.height <= screen_height;
}

// The centre of a box lies over the game window's centre (up to its frame's share).
void expect_centred_over(const Geometry& box, const Geometry& game)
{
    EXPECT_NEAR(box.x + box.width / 2, game.x + game.width / 2, 16);
    EXPECT_NEAR(box.y + box.height / 2, game.y + game.height / 2, 24);
}

TEST_F(FittedWindow, OnA1366By768ScreenTheWholeClientAreaIsShownAndPlays)
{
    ASSERT_NO_FATAL_FAILURE(start_on("1366x768", 96));
    EXPECT_TRUE(inside(client_, 1366, 768))
        << client_.x << "," << client_.y << " " << client_.width << "x" << client_.height;
    EXPECT_EQ(client_.width, client_.height);
    EXPECT_LT(client_.height, 768);
    EXPECT_GT(client_.height, 700) << "as large as the screen allows";
    expect_one_step(window_, leave_rules());
}

TEST_F(FittedWindow, AtScaleOneOnA1280By1024ScreenTheClientIsTheCanvasPixelForPixel)
{
    const std::vector<std::uint32_t> reference = rules_screen_reference();
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(canvas_side) * canvas_side)
        << "no headless rules screen";
    ASSERT_NO_FATAL_FAILURE(start_on("1280x1024", 96));
    EXPECT_EQ(client_.width, canvas_side);
    EXPECT_EQ(client_.height, canvas_side);
    EXPECT_TRUE(inside(client_, 1280, 1024));
    // The pointer away from "Back", which would turn it red.
    ASSERT_TRUE(xdo(over(window_, client_, 450, 450)));
    poll([] { return false; }, 500ms);
    const auto shot = screenshot(window_);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, canvas_side);
    ASSERT_EQ(shot->height, canvas_side);
    int different = 0;
    for (int y = 0; y < canvas_side; ++y)
        for (int x = 0; x < canvas_side; ++x)
            different +=
                pixel(*shot, x, y) != (reference[static_cast<std::size_t>(y) * canvas_side + x] & 0xFFFFFF);
    EXPECT_EQ(different, 0) << "pixels that differ from the canvas; screenshot: " << last_screenshot_path;
}

TEST_F(FittedWindow, At144DpiTheClientIsOneAndAHalfTimesTheCanvasAndTheBoxesFollow)
{
    ASSERT_NO_FATAL_FAILURE(start_on("2560x1600", 144));
    EXPECT_EQ(client_.width, 1350);
    EXPECT_EQ(client_.height, 1350);
    EXPECT_TRUE(inside(client_, 2560, 1600));
    const plat::Picture board = leave_rules();
    ASSERT_EQ(board.width, 1350);
    // A whole-number factor would be exact; at 1.5 a tile's middle keeps its colour and the
    // figure shows in its cell.
    EXPECT_EQ(figure_cells(board), (std::vector<std::pair<int, int>>{{0, 0}}));

    // "Restart EXE" asks first: its box is centred over the game window; Escape declines.
    ASSERT_TRUE(xdo(over(window_, client_, 850, 175) + " click 1"));
    auto prompt = find_window("Prompt", 60s);
    ASSERT_TRUE(prompt) << "no confirmation box";
    auto box = geometry(*prompt);
    ASSERT_TRUE(box);
    EXPECT_TRUE(inside(*box, 2560, 1600));
    expect_centred_over(*box, client_);
    EXPECT_TRUE(answer_dialog(*prompt, "Prompt", "", "Escape", [] { return !find_window("Prompt", 0ms); }));

    // "Save": after the folder picker, the name box is scaled, centred and on the screen.
    Scratch scratch;
    ASSERT_TRUE(xdo(over(window_, client_, 850, 75) + " click 1"));
    ASSERT_NO_FATAL_FAILURE(choose_save_folder(scratch.root()));
    auto name_box = find_window("Save", 60s);
    ASSERT_TRUE(name_box) << "the name box did not open";
    box = geometry(*name_box);
    ASSERT_TRUE(box);
    EXPECT_TRUE(inside(*box, 2560, 1600));
    EXPECT_GE(box->width, 380 * 3 / 2) << "the box's 380 px at 96 dots per inch";
    expect_centred_over(*box, client_);
    EXPECT_TRUE(answer_dialog(*name_box, "Save", "", "Escape", [] { return !find_window("Save", 0ms); }));
    EXPECT_TRUE(game_->running());
}

TEST_F(FittedWindow, AfterResizingTheSideBarAnswersWhereItIsShownAndTheBarsDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(start_on("1280x1024", 96));
    leave_rules();
    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 450 850"));
    ASSERT_TRUE(xdo("windowsize " + window_ + " 1000 700"));
    ASSERT_TRUE(poll(
        [&] {
            auto g = geometry(window_);
            return g && g->width == 1000 && g->height == 700;
        },
        10s))
        << "the window was not resized";
    client_ = *geometry(window_);
    // The picture is 700 x 700 in the middle; dark bars beside it.
    const Shot resized = wait_for_screen(window_, [](const plat::Picture& p) {
        return p.width == 1000 && is_board_screen(p) && pixel(p, 50, 350) == plat::letterbox_colour &&
               pixel(p, 950, 350) == plat::letterbox_colour;
    });
    ASSERT_TRUE(resized.matched) << "no fitted board; last screenshot: " << last_screenshot_path;

    // In the bar right of button 1 the pointer lights nothing...
    ASSERT_TRUE(
        xdo("mousemove --window " + window_ + " 950 " + std::to_string(client_point(1000, 700, 850, 25).y)));
    poll([] { return false; }, 800ms);
    auto shot = screenshot(window_);
    ASSERT_TRUE(shot);
    EXPECT_EQ(at(*shot, 835, 42), button_one_red) << "a move in the bar lit button 1";
    // ...over the button's shown place it does, and back into the bar it goes out again.
    ASSERT_TRUE(xdo(over(window_, client_, 850, 25)));
    EXPECT_TRUE(wait_for_screen(window_, [](const plat::Picture& p) {
                    return at(p, 835, 42) == hover_grey;
                }).matched);
    ASSERT_TRUE(
        xdo("mousemove --window " + window_ + " 950 " + std::to_string(client_point(1000, 700, 850, 25).y)));
    EXPECT_TRUE(
        wait_for_screen(window_, [](const plat::Picture& p) { return at(p, 835, 42) == button_one_red; })
            .matched)
        << "button 1 stayed lit with the pointer in the bar";
    // A click on "Restart EXE" asks its question.
    ASSERT_TRUE(xdo(over(window_, client_, 850, 25)));
    EXPECT_TRUE(wait_for_screen(window_, [](const plat::Picture& p) {
                    return at(p, 835, 42) == hover_grey;
                }).matched);
    ASSERT_TRUE(xdo(over(window_, client_, 850, 175) + " click 1"));
    auto prompt = find_window("Prompt", 60s);
    ASSERT_TRUE(prompt) << "the click did not reach Restart EXE";
    answer_dialog(*prompt, "Prompt", "", "Escape", [] { return !find_window("Prompt", 0ms); });
}

// ---- The program's own path past the classic limit (wine starts such a program only from its
// own command line, not through CreateProcessW, so this runs from here) ----

TEST(ProgramPath, IsWholeInAUnicodeFolderPastTheClassicLimit)
{
    if (!WineEnvironment::ready()) GTEST_SKIP() << "no wine environment";
    if (!fs::exists(probe_exe)) GTEST_SKIP() << "the Windows probe is not built: " << probe_exe;
    ASSERT_TRUE(start_wine(QIRN_WINE_TEMPLATE));
    struct Ender {
        ~Ender() { stop_wine(); }
    } ender;
    Scratch scratch;
    fs::path folder = scratch.root();
    const char8_t* parts[] = {u8"数据文件夹-", u8"emoji-😀-", u8"Ünïcödé-"};
    for (int i = 0; windows_path(folder).size() < 320; ++i)
        folder /= fs::path(parts[i % 3]).string() + std::string(40, 'x') + std::to_string(i);
    fs::create_directories(folder);
    const fs::path copy = folder / u8"探针 😀.exe";
    fs::copy_file(probe_exe, copy);
    const fs::path marker = scratch.root() / "marker.txt";

    int status = -1;
    run("wine " + quote(copy.string()) + " " + quote(windows_path(marker)) + " >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0);
    std::ifstream in(marker);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, windows_path(copy));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WineEnvironment);
    return RUN_ALL_TESTS();
}
