// The Windows game in a real window: under wine on a private X display, driven with real pointer
// and key input and checked by screenshots.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace winharness;

const std::string windows_build = QIRN_WINDOWS_BUILD_DIR;
const std::string game_folder = windows_build + "/out/qirn-3.0.5";
const std::string game_exe_name = "qirn-3.0.5.exe";
const std::string probe_exe = windows_build + "/tests/wine/qirn_win32_probe.exe";

// Screen colours (0xRRGGBB) of the side bar and the rules screen.
constexpr std::uint32_t button_one_red = 0xAA0000;
constexpr std::uint32_t hover_grey = 0xAAAAAA;
constexpr std::uint32_t back_green = 0x00AA00;

// One display for the whole run. Each test starts the prefix's wineserver and ends it with
// every program in the prefix, so no window outlives its test.
class WineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { xvfb_ = std::make_unique<Xvfb>(); }
    void TearDown() override { xvfb_.reset(); }
    static bool ready() { return getenv("DISPLAY") && *getenv("DISPLAY"); }

private:
    std::unique_ptr<Xvfb> xvfb_;
};

std::string windows_path(const fs::path& unix_path) {
    std::string text = "Z:" + unix_path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// A scratch folder under /tmp, removed afterwards.
class Scratch {
public:
    Scratch() : root_(trim_line(run("mktemp -d /tmp/qirn-window.XXXXXX"))) {}
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    static std::string trim_line(std::string s) {
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    fs::path root_;
};

// Screen checks.
bool is_rules_screen(const plat::Picture& p) {
    return pixel(p, 130, 770) == back_green && pixel(p, 450, 450) == 0 && pixel(p, 850, 25) == 0;
}
bool is_board_screen(const plat::Picture& p) { return pixel(p, 835, 42) == button_one_red || pixel(p, 835, 42) == hover_grey; }

std::uint32_t cell_centre(const plat::Picture& p, int row, int column) {
    return pixel(p, 25 + 15 * column + 7, 25 + 15 * row + 7);
}
int red(std::uint32_t c) { return (c >> 16) & 0xFF; }
int green(std::uint32_t c) { return (c >> 8) & 0xFF; }
int blue(std::uint32_t c) { return c & 0xFF; }
bool is_wall(std::uint32_t c) { return red(c) > 150 && green(c) < 100 && blue(c) < 100; }
bool is_figure(std::uint32_t c) { return blue(c) > red(c) + 40 && blue(c) > green(c); }

// Every cell that shows the figure: its disc is blue off the centre (the centre is its arrow).
std::vector<std::pair<int, int>> figure_cells(const plat::Picture& p) {
    std::vector<std::pair<int, int>> cells;
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 50; ++column)
            if (is_figure(pixel(p, 25 + 15 * column + 4, 25 + 15 * row + 4))) cells.emplace_back(row, column);
    return cells;
}

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!WineEnvironment::ready()) GTEST_SKIP() << "no X display could be started";
        if (!fs::exists(game_folder + "/" + game_exe_name))
            GTEST_SKIP() << "the Windows game is not built: " << game_folder;
        start_wine(QIRN_WINE_TEST_PREFIX);
    }

    // Starts the game from `folder` with the working directory `workdir` and waits for its
    // rules screen.
    void start(const fs::path& folder, const fs::path& workdir, const std::string& environment = "",
               const std::vector<std::string>& args = {}) {
        game_ = std::make_unique<WineProgram>((folder / game_exe_name).string(), args, workdir.string(),
                                              environment);
        auto id = find_window("Qirn", 60s);
        ASSERT_TRUE(id) << "no game window; output: " << game_->output();
        window_ = *id;
        const Shot shot = wait_for_screen(window_, is_rules_screen);
        ASSERT_TRUE(shot.matched) << "the rules screen did not show; last screenshot: " << last_screenshot_path;
    }

    // Clicks "Back" on the rules screen and waits for the board.
    plat::Picture leave_rules() {
        EXPECT_TRUE(xdo("mousemove --window " + window_ + " 100 750 click 1"));
        const Shot shot = wait_for_screen(window_, is_board_screen);
        EXPECT_TRUE(shot.matched) << "the side bar did not show after Back";
        return shot.picture.value_or(plat::Picture{});
    }

    void TearDown() override {
        if (game_) game_->kill();
        stop_wine();
    }

    std::unique_ptr<WineProgram> game_;
    std::string window_;
};

TEST_F(GameWindow, StartedFromElsewhereOutOfAUnicodeFolderItFindsItsPictures) {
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
        for (int column = 0; column < 50; ++column) black_cells += cell_centre(board, row, column) == 0;
    EXPECT_EQ(black_cells, 0);
    EXPECT_EQ(figure_cells(board), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_FALSE(fs::exists(folder / "about")) << "the temporary about file is deleted";
}

TEST_F(GameWindow, PointerOverButtonOneTurnsItLightGrey) {
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    leave_rules();
    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 850 25"));
    EXPECT_TRUE(wait_for_screen(window_, [](const plat::Picture& p) { return pixel(p, 835, 42) == hover_grey; }).matched);
    // The neighbour stays as it was; leaving the button turns it red again.
    auto shot = screenshot(window_);
    ASSERT_TRUE(shot);
    EXPECT_NE(pixel(*shot, 835, 92), hover_grey);
    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 500 850"));
    EXPECT_TRUE(wait_for_screen(window_, [](const plat::Picture& p) { return pixel(p, 835, 42) == button_one_red; }).matched);
}

TEST_F(GameWindow, AKeyPressMovesTheFigureOneCell) {
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    const plat::Picture board = leave_rules();
    ASSERT_EQ(figure_cells(board), (std::vector<std::pair<int, int>>{{0, 0}}));
    // From the start one of the two neighbours is open.
    const bool right_open = !is_wall(cell_centre(board, 0, 1));
    const std::string key = right_open ? "d" : "s";
    const std::pair<int, int> target = right_open ? std::pair{0, 1} : std::pair{1, 0};

    ASSERT_TRUE(xdo("windowfocus " + window_));
    ASSERT_TRUE(xdo("keydown " + key + " sleep 0.05 keyup " + key));
    const Shot moved = wait_for_screen(window_, [&](const plat::Picture& p) {
        return figure_cells(p) == std::vector<std::pair<int, int>>{target};
    });
    EXPECT_TRUE(moved.matched) << "the figure did not move to (" << target.first << ", " << target.second << ")";
    // It stays there: one press is one step.
    poll([] { return false; }, 600ms);
    auto later = screenshot(window_);
    ASSERT_TRUE(later);
    EXPECT_EQ(figure_cells(*later), (std::vector<std::pair<int, int>>{target}));
}

// Save: the folder picker gets `folder` typed and Return; the name box gets "maze" and then
// `answer` (Return for OK, Escape for Cancel).
void save_through_dialogs(const std::string& window, const fs::path& folder, const std::string& answer) {
    ASSERT_TRUE(xdo("mousemove --window " + window + " 850 75 click 1"));
    auto picker = find_window("Select Folder", 30s);
    ASSERT_TRUE(picker) << "the folder picker did not open";
    xdo("windowfocus " + *picker);
    ASSERT_TRUE(xdo("type --delay 20 " + quote(windows_path(folder))));
    ASSERT_TRUE(xdo("key Return"));

    auto name_box = find_window("Save", 30s);
    ASSERT_TRUE(name_box) << "the name box did not open";
    xdo("windowfocus " + *name_box);
    ASSERT_TRUE(xdo("type --delay 20 maze"));
    ASSERT_TRUE(xdo("key " + answer));
}

TEST_F(GameWindow, SaveThroughTheRealFolderPickerWritesTheLabyrinth) {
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

TEST_F(GameWindow, CancellingTheNameBoxWritesNothingAndTheGameGoesOn) {
    Scratch scratch;
    const fs::path saves = scratch.root() / "saved games";
    fs::create_directories(saves);
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    leave_rules();
    ASSERT_NO_FATAL_FAILURE(save_through_dialogs(window_, saves, "Escape"));

    EXPECT_TRUE(poll([&] { return !find_window("Save", 0ms); }, 10s)) << "the name box stays open";
    // The frame loop runs again: the pointer over button 1 turns it grey.
    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 850 25"));
    EXPECT_TRUE(wait_for_screen(window_, [](const plat::Picture& p) { return pixel(p, 835, 42) == hover_grey; }).matched);
    EXPECT_TRUE(fs::is_empty(saves));
    EXPECT_TRUE(game_->running());
}

// A labyrinth file of all passage, the player at row 10, column 20, the finish in its corner.
void write_open_labyrinth(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    for (int row = 0; row < 50; ++row) {
        std::string line(50, '+');
        if (row == 10) line[20] = '0';
        if (row == 49) line[49] = 'F';
        out << line << " \r\n";
    }
}

bool figure_at_10_20(const plat::Picture& p) {
    return figure_cells(p) == std::vector<std::pair<int, int>>{{10, 20}};
}

// How the shell starts the game for an opened file: its full path as the only argument.
TEST_F(GameWindow, StartedWithAFilePathHoldingBlanksAccentsAndCjkItLoadsThatFile) {
    Scratch scratch;
    const fs::path folder = scratch.root() / u8"saved labyrinths é 迷宫";
    fs::create_directories(folder);
    const fs::path file = folder / u8"my maze é 迷.mma";
    write_open_labyrinth(file);

    ASSERT_NO_FATAL_FAILURE(start(game_folder, scratch.root(), "", {windows_path(file)}));
    leave_rules();
    const Shot loaded = wait_for_screen(window_, figure_at_10_20);
    EXPECT_TRUE(loaded.matched) << "the figure is not at (10, 20) after start-up with the file";
    EXPECT_TRUE(poll([&] { return game_->output().find("10 20") != std::string::npos; }, 5s))
        << "the player's position was not written to standard output: " << game_->output();
}

TEST_F(GameWindow, OpenThroughTheRealFileChooserLoadsTheLabyrinth) {
    Scratch scratch;
    const fs::path file = scratch.root() / "chosen maze.mma";
    write_open_labyrinth(file);
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    leave_rules();

    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 850 125 click 1"));
    auto chooser = find_window("Save As", 30s);
    ASSERT_TRUE(chooser) << "the file chooser did not open";
    xdo("windowfocus " + *chooser);
    ASSERT_TRUE(xdo("type --delay 20 " + quote(windows_path(file))));
    ASSERT_TRUE(xdo("key Return"));

    const Shot loaded = wait_for_screen(window_, figure_at_10_20);
    EXPECT_TRUE(loaded.matched) << "the figure is not at (10, 20) after opening the file";
    if (loaded.picture) {
        // The generated labyrinth had walls; the file has none.
        int walls = 0;
        for (int row = 0; row < 50; ++row)
            for (int column = 0; column < 50; ++column) walls += is_wall(cell_centre(*loaded.picture, row, column));
        EXPECT_EQ(walls, 0) << "the board was not redrawn from the file";
    }
    EXPECT_TRUE(poll([&] { return game_->output().find("10 20") != std::string::npos; }, 5s))
        << "the player's position was not written to standard output: " << game_->output();
}

TEST_F(GameWindow, RestartFromAFolderWithCommandCharactersStartsANewInstance) {
    Scratch scratch;
    const fs::path folder = scratch.root() / u8"a b & c (é)";
    fs::copy(game_folder, folder, fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(start(folder, scratch.root()));
    leave_rules();

    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 850 175 click 1"));
    auto box = find_window("Prompt", 30s);
    ASSERT_TRUE(box) << "no confirmation box";
    xdo("windowfocus " + *box);
    ASSERT_TRUE(xdo("key Return"));
    EXPECT_EQ(game_->wait(20s), 0) << "the first instance ends with status 0";

    // The first window is gone with its process; the new instance opens its own on the rules
    // screen (X may hand it the same window id).
    auto second = find_window("Qirn", 60s);
    ASSERT_TRUE(second) << "no new game window";
    EXPECT_TRUE(wait_for_screen(*second, is_rules_screen).matched);
}

TEST_F(GameWindow, ClosingTheWindowEndsTheGameWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(start(game_folder, game_folder));
    // Closing works while the rules screen blocks the main thread.
    ASSERT_TRUE(xdo("windowfocus " + window_));
    ASSERT_TRUE(xdo("key alt+F4"));
    EXPECT_EQ(game_->wait(20s), 0);
}

// ---- The program's own path past the classic limit (wine starts such a program only from its
// own command line, not through CreateProcessW, so this runs from here) ----

TEST(ProgramPath, IsWholeInAUnicodeFolderPastTheClassicLimit) {
    if (!WineEnvironment::ready()) GTEST_SKIP() << "no wine environment";
    if (!fs::exists(probe_exe)) GTEST_SKIP() << "the Windows probe is not built: " << probe_exe;
    start_wine(QIRN_WINE_TEST_PREFIX);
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
    stop_wine();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WineEnvironment);
    return RUN_ALL_TESTS();
}
