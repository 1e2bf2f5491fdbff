// Pure pieces of the GTK backend's dialogs and keyboard: no toolkit calls, so they can be
// tested without a display.
//
// Owned by: platform (gtk backend).
#pragma once

#include "input.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat::gtk {

// What a message box looks like, from the icon bits of its style.
enum class BoxIcon { none, error, question, warning, information };
BoxIcon box_icon(unsigned style);
// True when the style asks for OK and Cancel (otherwise the box has OK alone).
bool box_has_cancel(unsigned style);

// Dialog answers, as the toolkit reports them.
enum class Answer { ok, cancel, closed };
// The button code a message box returns for an answer: closing an OK-only box counts as OK,
// closing a box with Cancel counts as Cancel.
int box_result(Answer answer, unsigned style);

// One entry of a save dialog's type list.
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;  // "*.mma"; several may be given separated by ';'
};
// Reads pairs of zero-terminated strings (description, patterns) up to the empty string that
// ends the list (or the end of the text). An unpaired description at the end is dropped.
std::vector<FileFilter> parse_filter(std::string_view filter);

// Adds "." + extension to a path whose file name has no extension; leaves others as they are.
std::string with_default_extension(const std::string& path, const std::string& extension);

// The first `max_bytes` bytes of UTF-8 text, shortened further so that no character is cut.
std::string truncate_utf8(std::string_view text, std::size_t max_bytes);

// The virtual-key code ('A'..'Z', '0'..'9', arrows, Return, ...) for a key symbol of the
// keyboard's base level, or 0 when the key has none.
int vk_from_keysym(unsigned keysym);

// Where a key sits on the keyboard, from its X key code (the W/A/S/D places, which the X servers'
// key codes share) and its base-level key symbol (the arrow keys, whose codes differ).
input::Place key_place(unsigned keycode, unsigned keysym);

// What a base-level key symbol types, in lower case; 0 when it types nothing.
char32_t key_label(unsigned keysym);

}  // namespace plat::gtk
