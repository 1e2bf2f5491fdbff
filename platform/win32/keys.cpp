#include "keys.h"

#include <windows.h>

#include <cwctype>

namespace plat::win {

namespace {

// The places of W, A, S and D on every keyboard, by their (not extended) scan codes.
input::Place letter_place(int scan)
{
    switch (scan) {
    case 0x11: return input::Place::w;
    case 0x1E: return input::Place::a;
    case 0x1F: return input::Place::s;
    case 0x20: return input::Place::d;
    default: return input::Place::other;
    }
}

}  // namespace

input::Key key_of(unsigned vk, long flags)
{
    const int scan = static_cast<int>((flags >> 16) & 0xFF);
    const bool extended = (flags & (1L << 24)) != 0;
    input::Key key{scan | (extended ? 0x100 : 0), input::Place::other, 0,
                   vk > 0 && vk < 256 ? static_cast<int>(vk) : 0};
    switch (vk) {
    case VK_UP: key.place = input::Place::up; break;
    case VK_LEFT: key.place = input::Place::left; break;
    case VK_DOWN: key.place = input::Place::down; break;
    case VK_RIGHT: key.place = input::Place::right; break;
    default:
        if (!extended) key.place = letter_place(scan);
        break;
    }
    // What the layout types with the key, unshifted; letters come in upper case.
    const UINT typed = MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFF;
    if (typed >= 0x20) key.label = static_cast<char32_t>(std::towlower(static_cast<wint_t>(typed)));
    return key;
}

}  // namespace plat::win
