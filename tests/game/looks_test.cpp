// The two looks: chosen by the platform's preference until the player presses C, which switches
// them at any time and is remembered in the settings file; and that file itself.
#include "fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qirn_test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The high-contrast passage as the screen holds it (0x00RRGGBB).
constexpr std::uint32_t HIGH_GO = 0x008C00;
constexpr std::uint32_t HIGH_STOP = 0x460000;

class Looks : public GameFixture {
protected:
    std::string data;

    // A board of walls with a passage at (3, 3), after the start-up's choice of look.
    void board(headless::Script script, const char* settings = nullptr)
    {
        start(std::move(script));
        data = use_data_folder();
        if (settings) {
            fs::create_directories(fs::path(data) / "qirn");
            std::ofstream(fs::path(data) / "qirn" / "settings.txt", std::ios::binary) << settings;
        }
        arr[3][3] = '+';
        look_start();
        output();
    }

    fs::path file() const { return fs::path(data) / "qirn" / "settings.txt"; }
};

TEST_F(Looks, TheChoiceInTheSettingsWinsOverThePreferenceWhichDecidesWithoutOne)
{
    const struct {
        const char* name;
        bool preferred;
        const char* settings;
        int look;
    } cases[] = {
        {"nothing asked, nothing chosen", false, nullptr, LOOK_USUAL},
        {"the platform asks for contrast", true, nullptr, LOOK_HIGH},
        {"chosen high", false, "qirn settings 1\nlook high\n", LOOK_HIGH},
        {"chosen usual against the preference", true, "qirn settings 1\nlook usual\n", LOOK_USUAL},
        {"a value that names no look", true, "qirn settings 1\nlook purple\n", LOOK_HIGH},
        {"another program's file", false, "some other head\nlook high\n", LOOK_USUAL},
    };
    for (const auto& c : cases) {
        headless::Script script;
        script.high_contrast = c.preferred;
        board(std::move(script), c.settings);
        EXPECT_EQ(look, c.look) << c.name;
        EXPECT_EQ(tile(3, 3), c.look == LOOK_HIGH ? HIGH_GO : GO) << c.name;
        EXPECT_EQ(tile(3, 4), c.look == LOOK_HIGH ? HIGH_STOP : STOP) << c.name;
    }
}

TEST_F(Looks, CSwitchesAtAnyTimeAndTheChoiceIsRememberedAndThenWins)
{
    headless::Script script;
    script.hold_key('C', 100, 180);
    script.hold_key('C', 600, 680);
    script.hold_key('C', 1100, 1180);
    // The preference changes after the first press: the player's choice wins from then on.
    script.probe(300, [] { headless::set_high_contrast(true); });
    board(std::move(script));
    ASSERT_EQ(look, LOOK_USUAL);

    play_until(400);
    EXPECT_EQ(look, LOOK_HIGH);
    EXPECT_EQ(tile(3, 3), HIGH_GO) << "the board is drawn again in the new look";
    EXPECT_EQ(role._right.pixel(0, 0), 0xFFFFFFu) << "the figure of the high-contrast look";
    EXPECT_EQ(slurp(file()), "qirn settings 1\nlook high\n");
    EXPECT_FALSE(fs::exists(file().string() + ".new"));

    play_until(900);
    EXPECT_EQ(look, LOOK_USUAL);
    EXPECT_EQ(tile(3, 3), GO);
    EXPECT_EQ(slurp(file()), "qirn settings 1\nlook usual\n");
    play_until(1050);
    headless::set_high_contrast(false);
    play_until(1400);
    EXPECT_EQ(look, LOOK_HIGH);
    play_until(3500);
    EXPECT_EQ(look, LOOK_HIGH) << "the preference changed back, but the player chose";

    const auto said = headless::said_texts();
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "High-contrast look: green passages, dark red walls, a white figure."),
              2);
    EXPECT_EQ(std::count(said.begin(), said.end(), "Usual look."), 1);
}

TEST_F(Looks, UntilThePlayerChoosesTheLookFollowsThePreference)
{
    headless::Script script;
    script.probe(500, [] { headless::set_high_contrast(true); });
    script.probe(3000, [] { headless::set_high_contrast(false); });
    board(std::move(script));
    play_until(400);
    EXPECT_EQ(look, LOOK_USUAL);
    play_until(1600);
    EXPECT_EQ(look, LOOK_HIGH) << "within a second of the change";
    EXPECT_EQ(tile(3, 3), HIGH_GO);
    play_until(4200);
    EXPECT_EQ(look, LOOK_USUAL);
    EXPECT_EQ(tile(3, 3), GO);
    EXPECT_FALSE(fs::exists(file())) << "a preference followed is no choice to remember";
}

TEST_F(GameFixture, SettingsAreWrittenWholeKeepOtherNamesAndNeverOverwriteAForeignFile)
{
    const std::string data = use_data_folder();
    const fs::path file = fs::path(data) / "qirn" / "settings.txt";
    EXPECT_EQ(settings_file(), file.string());
    EXPECT_EQ(setting("look"), "");

    set_setting("look", "high");
    set_setting("trail", "on");
    EXPECT_EQ(setting("look"), "high");
    EXPECT_EQ(slurp(file), "qirn settings 1\nlook high\ntrail on\n");

    // Another game set a name meanwhile: it is kept when this one writes.
    std::ofstream(file, std::ios::binary) << "qirn settings 1\r\nlook high\r\nother 12 34\r\nnoblank\r\n";
    set_setting("look", "usual");
    EXPECT_EQ(slurp(file), "qirn settings 1\nlook usual\nother 12 34\n");

    // Names and values that would break the file are refused.
    set_setting("two words", "x");
    set_setting("", "x");
    set_setting("look", "high\nmore");
    EXPECT_EQ(setting("look"), "usual");
    EXPECT_EQ(slurp(file), "qirn settings 1\nlook usual\nother 12 34\n");

    // A file that is none of ours is left as it is; the setting holds for this game.
    std::ofstream(file, std::ios::binary) << "qirn settings 9\nlook high\n";
    set_setting("look", "high");
    EXPECT_EQ(slurp(file), "qirn settings 9\nlook high\n");
    EXPECT_EQ(setting("look"), "high");

    // Without a data folder nothing is written, and the setting still holds for this game.
    ::setenv("XDG_DATA_HOME", (fs::path(data) / "missing").c_str(), 1);
    set_setting("look", "usual");
    EXPECT_EQ(setting("look"), "usual");
    EXPECT_FALSE(fs::exists(fs::path(data) / "missing"));
}

}  // namespace
}  // namespace qirn_test
