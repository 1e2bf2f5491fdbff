// The Windows game as a screen reader meets it, under wine on a private X display: another program
// (the probe) hears the name changes of the game window's client object and reads its name, while
// the test plays with real pointer and key input.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace winharness;

const std::string windows_build = QIRN_WINDOWS_BUILD_DIR;
const std::string game_folder = windows_build + "/out/" QIRN_GAME_NAME;
const std::string game_exe = game_folder + "/" QIRN_GAME_NAME ".exe";
const std::string probe_exe = windows_build + "/tests/wine/qirn_accessible_probe.exe";

std::vector<std::string> lines_of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool has_line(const fs::path& file, const std::string& wanted)
{
    for (const std::string& line : lines_of(file))
        if (line == wanted) return true;
    return false;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

// Canvas pixels at 900 x 900: the client is the canvas on a 1280 x 1024 screen.
constexpr std::uint32_t back_green = 0x00AA00;
bool is_rules_screen(const plat::Picture& p) { return pixel(p, 130, 770) == back_green && pixel(p, 450, 450) == 0; }
bool is_board_screen(const plat::Picture& p)
{
    const std::uint32_t c = pixel(p, 835, 42);
    return c == 0xAA0000 || c == 0xAAAAAA;
}

class SpokenWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WineEnvironment::ready()) GTEST_SKIP() << "no X display could be started";
        if (!fs::exists(game_exe)) GTEST_SKIP() << "the Windows game is not built: " << game_exe;
        if (!fs::exists(probe_exe)) GTEST_SKIP() << "the probe is not built: " << probe_exe;
        ASSERT_TRUE(start_wine(QIRN_WINE_TEMPLATE));
        folder_ = trim(run("mktemp -d /tmp/qirn-spoken.XXXXXX"));
    }
    void TearDown() override
    {
        if (listener_) listener_->kill();
        if (game_) game_->kill();
        stop_wine();
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    static std::string trim(std::string s)
    {
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }

    // Starts the game on `labyrinth` (50 lines of cell codes) and waits for its rules screen.
    void start(const std::vector<std::string>& labyrinth)
    {
        const fs::path file = folder_ / "labyrinth.mma";
        std::ofstream out(file, std::ios::binary);
        for (const std::string& row : labyrinth)
            out << row << " \r\n";
        out.close();
        game_ = std::make_unique<WineProgram>(game_exe, std::vector<std::string>{windows_path(file)}, game_folder);
        auto id = find_window("Qirn", 90s);
        ASSERT_TRUE(id) << "no game window; output: " << game_->output() << "\n" << wine_processes();
        window_ = *id;
        ASSERT_TRUE(wait_for_screen(window_, is_rules_screen, 60s).matched)
            << "no rules screen; last screenshot: " << last_screenshot_path;
    }

    // The probe's view of the client object now: its "name ..." and "role ..." lines.
    std::vector<std::string> look()
    {
        const fs::path out = folder_ / "look.txt";
        WineProgram probe(probe_exe, {windows_path(out), "name"}, folder_.string());
        const auto status = probe.wait(60s);
        EXPECT_EQ(status, std::optional<int>(0)) << "probe: " << joined(lines_of(out)) << probe.output();
        return lines_of(out);
    }

    // Starts the probe hearing name changes until `count` were heard; returns once it listens.
    void listen(int count)
    {
        heard_file_ = folder_ / "heard.txt";
        listener_ = std::make_unique<WineProgram>(
            probe_exe, std::vector<std::string>{windows_path(heard_file_), "listen", "60000", std::to_string(count)},
            folder_.string());
        ASSERT_TRUE(poll([&] { return has_line(heard_file_, "listening"); }, 60s))
            << "the probe did not start listening: " << listener_->output();
    }

    // Waits until the probe heard a text matching `pattern`; that text, or "" after 30 s.
    std::string wait_heard(const std::regex& pattern)
    {
        std::string found;
        poll(
            [&] {
                for (const std::string& line : lines_of(heard_file_))
                    if (line.rfind("heard ", 0) == 0 && std::regex_match(line.substr(6), pattern)) {
                        found = line.substr(6);
                        return true;
                    }
                return false;
            },
            30s);
        return found;
    }

    std::vector<std::string> heard() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : lines_of(heard_file_))
            if (line.rfind("heard ", 0) == 0) texts.push_back(line.substr(6));
        return texts;
    }

    // Waits until the probe heard `text`; what it heard so far on failure.
    void expect_heard(const std::string& text)
    {
        EXPECT_TRUE(poll([&] { return has_line(heard_file_, "heard " + text); }, 30s))
            << "not heard: " << text << "\nheard:\n" << joined(lines_of(heard_file_));
    }

    // Leaves the rules screen as a player who cannot see does, by a key (pressed 70 ms) and no
    // mouse: the pointer stays where it is, away from "Back".
    void leave_rules(const std::string& key)
    {
        ASSERT_TRUE(xdo("windowfocus --sync " + window_) && xdo("keydown " + key + " sleep 0.07 keyup " + key));
        ASSERT_TRUE(wait_for_screen(window_, is_board_screen).matched) << "no board after " << key;
    }

    fs::path folder_;
    fs::path heard_file_;
    std::unique_ptr<WineProgram> game_, listener_;
    std::string window_;
};

// A labyrinth open along row 0 only, the figure at its start.
std::vector<std::string> corridor()
{
    std::vector<std::string> rows(50, std::string(50, '*'));
    rows[0] = "0" + std::string(49, '+');
    return rows;
}

constexpr const char* role_client = "role 10";

TEST_F(SpokenWindow, TheExitBoxIsHeardAsItShowsAndNamesTheClientObject)
{
    ASSERT_NO_FATAL_FAILURE(start(corridor()));
    const std::vector<std::string> first = look();
    EXPECT_TRUE(std::find(first.begin(), first.end(), role_client) != first.end()) << joined(first);
    ASSERT_NO_FATAL_FAILURE(leave_rules("Escape"));

    ASSERT_NO_FATAL_FAILURE(listen(1));
    ASSERT_TRUE(xdo("mousemove --window " + window_ + " 860 25 click 1"));  // Exit
    ASSERT_TRUE(find_window("Prompt", 30s)) << "no exit box";
    expect_heard("Are you sure you want to exit?");
    const std::vector<std::string> now = look();
    EXPECT_EQ(now, (std::vector<std::string>{"name Are you sure you want to exit?", role_client, "end"}));
}

// A press as people make it, 70 ms, in the focused game window.
bool press(const std::string& window, const std::string& key)
{
    return xdo("windowfocus --sync " + window) && xdo("keydown " + key + " sleep 0.07 keyup " + key);
}

TEST_F(SpokenWindow, TheRulesAStepAndEachPushAgainstAWallAreHeardAndNameTheClientObject)
{
    ASSERT_NO_FATAL_FAILURE(start(corridor()));
    const std::vector<std::string> rules = look();
    ASSERT_FALSE(rules.empty());
    EXPECT_EQ(rules.front().rfind("name Game Rules. 1. The game is in English mode. ", 0), 0u) << joined(rules);
    // The rules say how to leave them without a mouse, and the key they name does.
    const std::string back = " Press Return, Escape or Space to go back.";
    EXPECT_TRUE(rules.front().size() > back.size() &&
                rules.front().compare(rules.front().size() - back.size(), back.size(), back) == 0)
        << joined(rules);

    ASSERT_NO_FATAL_FAILURE(listen(4));
    ASSERT_NO_FATAL_FAILURE(leave_rules("Return"));
    // The new board says where the figure stands.
    expect_heard("Row 1, column 1. Open: right. Dead end.");
    ASSERT_TRUE(press(window_, "Right"));
    // One step, or a few more where the machine stretched the press past the walk's delay.
    const std::string step = wait_heard(std::regex(R"(Row 1, column ([2-9]|[1-4][0-9])\. Open: left, right\.)"));
    ASSERT_FALSE(step.empty()) << "no step heard; heard:\n" << joined(heard());
    EXPECT_EQ(look(), (std::vector<std::string>{"name " + step, role_client, "end"}));

    // Up is the grid's edge along the corridor, which stops the figure as a wall does: each push
    // is heard, the second as well.
    ASSERT_TRUE(press(window_, "Up"));
    ASSERT_TRUE(poll([&] { return heard().size() >= 3; }, 30s)) << joined(heard());
    poll([] { return false; }, 400ms);  // the time it takes to hear it
    ASSERT_TRUE(press(window_, "Up"));
    ASSERT_TRUE(poll([&] { return heard().size() >= 4; }, 30s)) << joined(heard());
    const std::vector<std::string> texts = heard();
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()), (std::vector<std::string>{"Wall.", "Wall."}))
        << joined(texts);
    EXPECT_EQ(look(), (std::vector<std::string>{"name Wall.", role_client, "end"}));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WineEnvironment);
    return RUN_ALL_TESTS();
}
