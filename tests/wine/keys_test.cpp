// Key messages as the game reads them, with the layout's own letters from the system: the keys
// of the W, A, S, D places by their scan codes, what a layout prints on them, and the arrows.
#include "keys.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

long flags(int scan, bool extended = false)
{
    return 1L | (static_cast<long>(scan) << 16) | (extended ? 1L << 24 : 0);
}

TEST(KeyMessages, PlaceAndLetterGiveTheDirection)
{
    struct Case {
        const char* name;
        unsigned vk;
        long flags;
        int direction;
    };
    const Case cases[] = {
        {"W in its place", 'W', flags(0x11), 'W'},
        {"a French Z in the W place", 'Z', flags(0x11), 'W'},
        {"a French Q in the A place", 'Q', flags(0x1E), 'A'},
        {"a French A in the Q place", 'A', flags(0x10), 'A'},
        {"a French W in the Z place", 'W', flags(0x2C), 'W'},
        {"a layout's S in the D place moves down", 'S', flags(0x20), 'S'},
        {"a letter not of W, A, S, D in the S place", 'O', flags(0x1F), 'S'},
        {"arrow up", VK_UP, flags(0x48, true), 'W'},
        {"arrow left", VK_LEFT, flags(0x4B, true), 'A'},
        {"arrow down on the keypad", VK_DOWN, flags(0x50), 'S'},
        {"arrow right", VK_RIGHT, flags(0x4D, true), 'D'},
        {"Q on a US keyboard", 'Q', flags(0x10), 0},
        {"the space bar", VK_SPACE, flags(0x39), 0},
    };
    for (const auto& c : cases) {
        const plat::input::Key key = plat::win::key_of(c.vk, c.flags);
        EXPECT_EQ(plat::input::direction_of(key), c.direction) << c.name;
    }
}

TEST(KeyMessages, TheScanCodeNamesTheKeyAndExtendedKeysDiffer)
{
    EXPECT_EQ(plat::win::key_of('Z', flags(0x11)).id, plat::win::key_of('W', flags(0x11)).id);
    EXPECT_NE(plat::win::key_of(VK_UP, flags(0x48, true)).id, plat::win::key_of(VK_UP, flags(0x48)).id);
    EXPECT_EQ(plat::win::key_of('D', flags(0x20)).vk, 'D');
    EXPECT_EQ(plat::win::key_of('D', flags(0x20)).label, U'd');
}

}  // namespace
