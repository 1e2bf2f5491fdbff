// The display-free parts of the GTK backend: message-box answers, save-dialog filters, the
// default extension, UTF-8 cutting and key codes.
#include "dialog_logic.h"
#include "system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plat::gtk;
using namespace std::string_literals;

TEST(MessageBox, IconFromStyle)
{
    struct Case {
        unsigned style;
        BoxIcon icon;
        bool cancel;
    };
    const Case cases[] = {
        {0x31, BoxIcon::warning, true},  // the game's confirmations
        {0x10, BoxIcon::error, false},   // the game's file messages
        {0x00, BoxIcon::none, false},   {0x21, BoxIcon::question, true}, {0x40, BoxIcon::information, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(box_icon(c.style), c.icon);
        EXPECT_EQ(box_has_cancel(c.style), c.cancel);
    }
}

TEST(MessageBox, ClosingCountsAsCancelOnlyWhenThereIsCancel)
{
    EXPECT_EQ(box_result(Answer::ok, 0x31), sys::IDOK);
    EXPECT_EQ(box_result(Answer::cancel, 0x31), sys::IDCANCEL);
    // Closing a confirmation must never confirm it.
    EXPECT_EQ(box_result(Answer::closed, 0x31), sys::IDCANCEL);
    EXPECT_EQ(box_result(Answer::closed, 0x10), sys::IDOK);
}

TEST(SaveFilter, ReadsThePairsOfTheGamesFilter)
{
    const std::string text = "Mathematica Files (*.mma)\0*.mma\0All Files (*.*)\0*.*\0\0"s;
    ASSERT_EQ(text.size(), 53u);
    const auto filters = parse_filter(text);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "Mathematica Files (*.mma)");
    EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*.mma"});
    EXPECT_EQ(filters[1].name, "All Files (*.*)");
    EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*.*"});
}

TEST(SaveFilter, OddInputs)
{
    struct Case {
        std::string text;
        std::vector<std::string> names;
        std::vector<std::size_t> pattern_counts;
    };
    const Case cases[] = {
        {""s, {}, {}},
        {"\0\0"s, {}, {}},
        {"Text\0*.txt;*.mma\0\0"s, {"Text"}, {2}},
        {"Text\0;;*.txt;\0\0"s, {"Text"}, {1}},
        {"A\0*.a\0B"s, {"A"}, {1}},      // description without patterns at the end
        {"A\0*.a\0B\0\0"s, {"A"}, {1}},  // empty patterns end the list
        {"A\0*.a"s, {"A"}, {1}},         // missing terminators
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const auto filters = parse_filter(c.text);
        ASSERT_EQ(filters.size(), c.names.size());
        for (std::size_t i = 0; i < filters.size(); ++i) {
            EXPECT_EQ(filters[i].name, c.names[i]);
            EXPECT_EQ(filters[i].patterns.size(), c.pattern_counts[i]);
        }
    }
}

TEST(SaveName, DefaultExtensionOnlyForNamesWithoutOne)
{
    struct Case {
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"/home/u/maze", "/home/u/maze.mma"},
        {"/home/u/maze.mma", "/home/u/maze.mma"},
        {"/home/u/maze.txt", "/home/u/maze.txt"},
        {"/home/u.d/maze", "/home/u.d/maze.mma"},  // a dot in the folder is no extension
        {"/home/u/.hidden", "/home/u/.hidden"},
        {"/home/u/", "/home/u/"},
        {"maze", "maze.mma"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(with_default_extension(c.path, "mma"), c.want) << c.path;
    EXPECT_EQ(with_default_extension("/home/u/maze", ""), "/home/u/maze");
}

TEST(Utf8, CutsOnlyBetweenCharacters)
{
    const std::string text =
        "ab\xC3\xA9\xE6\x97\xA5";  // "a", "b", e-acute (2 bytes), a CJK character (3 bytes)
    struct Case {
        std::size_t max;
        std::size_t kept;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 4}, {7, 7}, {100, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(truncate_utf8(text, c.max), text.substr(0, c.kept)) << c.max;
}

TEST(Keys, SymbolsMapToVirtualKeys)
{
    // X key symbol values: letters are their ASCII codes, function keys live at 0xff00.
    struct Case {
        unsigned keysym;
        int vk;
    };
    const Case cases[] = {
        {'w', 'W'},     {'a', 'A'},     {'s', 'S'},     {'d', 'D'},     {'D', 'D'},
        {'z', 'Z'},     {'0', '0'},     {'9', '9'},     {0xff0d, 0x0D},  // Return
        {0xff8d, 0x0D},                                                  // keypad Enter
        {0xff1b, 0x1B},                                                  // Escape
        {0x20, 0x20},                                                    // space
        {0xff51, 0x25}, {0xff52, 0x26}, {0xff53, 0x27}, {0xff54, 0x28},  // arrows
        {0xffbe, 0x70}, {0xffc9, 0x7B},                                  // F1, F12
        {0xffe1, 0x10},                                                  // Shift
        {0x21, 0},                                                       // '!' has no key of its own
        {0xe9, 0},                                                       // e-acute
    };
    for (const Case& c : cases)
        EXPECT_EQ(vk_from_keysym(c.keysym), c.vk) << std::hex << c.keysym;
}

// X key codes and base-level symbols as the shared input state sees them: the French (AZERTY)
// layout types z in the W place and w in the Z place; a layout's letter wins over its place.
TEST(Keys, PlacesAndLabelsGiveTheDirection)
{
    struct Case {
        const char* name;
        unsigned keycode, keysym;
        int direction;
    };
    const Case cases[] = {
        {"US W", 25, 0x77, 'W'},
        {"French Z in the W place", 25, 0x7a, 'W'},
        {"French Q in the A place", 38, 0x71, 'A'},
        {"French A in the Q place", 24, 0x61, 'A'},
        {"French W in the Z place", 52, 0x77, 'W'},
        {"shifted symbol read at base level", 40, 0x44, 'D'},
        {"arrow up (evdev code)", 111, 0xff52, 'W'},
        {"arrow left (old server code)", 100, 0xff51, 'A'},
        {"keypad down", 88, 0xff99, 'S'},
        {"Q on US", 24, 0x71, 0},
        {"a Cyrillic letter in the D place", 40, 0x1000432, 'D'},
    };
    for (const auto& c : cases) {
        const plat::input::Key key{static_cast<int>(c.keycode), key_place(c.keycode, c.keysym),
                                   key_label(c.keysym), vk_from_keysym(c.keysym)};
        EXPECT_EQ(plat::input::direction_of(key), c.direction) << c.name;
    }
    EXPECT_EQ(key_label(0x1000432), U'\u0432');  // a symbol carrying its code point
    EXPECT_EQ(key_label(0xff0d), 0u);
}
