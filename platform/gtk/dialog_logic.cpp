/*
 * Turns the raw numbers and strings of dialogs and key events into the values the GTK backend acts
 * on. It keeps no state, so calls may come in any order. A message box's style is masked twice,
 * for its icon and for its buttons, and the buttons then decide what closing the box means. A save
 * dialog's filter text is cut at its terminators and then at semicolons. A key is looked up
 * separately for its virtual-key code, its place and its label.
 */
#include "dialog_logic.h"

#include "system.h"

#include <gdk/gdkkeysyms.h>

namespace plat::gtk {

BoxIcon box_icon(unsigned style)
{
    // The masked digit is compared whole, not bit by bit: 0x31 gives 0x30, a warning, while 0x50
    // matches no case and gives no icon.
    switch (style & 0xF0u) {
    case 0x10: return BoxIcon::error;
    case 0x20: return BoxIcon::question;
    case 0x30: return BoxIcon::warning;
    case 0x40: return BoxIcon::information;
    default: return BoxIcon::none;
    }
}

bool box_has_cancel(unsigned style) { return (style & 0x0Fu) == sys::MB_OKCANCEL; }

int box_result(Answer answer, unsigned style)
{
    switch (answer) {
    case Answer::ok: return sys::IDOK;
    case Answer::cancel: return sys::IDCANCEL;
    case Answer::closed: break;
    }
    // Reached only for a closed box. The message box also passes this result as its fallback, for
    // a dialog that goes away unanswered.
    return box_has_cancel(style) ? sys::IDCANCEL : sys::IDOK;
}

namespace {

// Next zero-terminated piece of `text` from `pos`; moves `pos` past its terminator.
std::string_view next_piece(std::string_view text, std::size_t& pos)
{
    if (pos >= text.size()) return {};
    std::size_t end = text.find('\0', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(pos, end - pos);
    // This may land one past the end of the text, which the first check of the next call catches.
    // An empty piece and the end of the text look alike to the caller, and both end the list.
    pos = end + 1;
    return piece;
}

std::vector<std::string> split_patterns(std::string_view patterns)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string_view::npos) end = patterns.size();
        // Empty parts are skipped: in "*.a;" the last round has start and end both at 4 and adds
        // nothing.
        if (end > start) out.emplace_back(patterns.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

std::vector<FileFilter> parse_filter(std::string_view filter)
{
    std::vector<FileFilter> filters;
    std::size_t pos = 0;
    for (;;) {
        std::string_view name = next_piece(filter, pos);
        if (name.empty()) break;
        std::string_view patterns = next_piece(filter, pos);
        if (patterns.empty()) break;
        filters.push_back({std::string(name), split_patterns(patterns)});
    }
    return filters;
}

std::string with_default_extension(const std::string& path, const std::string& extension)
{
    if (extension.empty()) return path;
    // Only dots after the last slash count, so "/a.b/save" still gets the extension.
    std::size_t slash = path.find_last_of('/');
    std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    if (name_start >= path.size()) return path;  // no file name at all
    if (path.find('.', name_start) != std::string::npos) return path;
    return path + "." + extension;
}

std::string truncate_utf8(std::string_view text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes) return std::string(text);
    // text[end] is the first byte left out, and exists because the text is longer than the limit.
    // With bytes 61 C3 A9 and a limit of 2, A9 is a continuation byte, so end drops to 1 and only
    // 61 stays.
    std::size_t end = max_bytes;
    // Step back over continuation bytes to the start of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u)
        --end;
    return std::string(text.substr(0, end));
}

int vk_from_keysym(unsigned keysym)
{
    if (keysym >= GDK_KEY_a && keysym <= GDK_KEY_z) return static_cast<int>('A' + (keysym - GDK_KEY_a));
    if (keysym >= GDK_KEY_A && keysym <= GDK_KEY_Z) return static_cast<int>('A' + (keysym - GDK_KEY_A));
    if (keysym >= GDK_KEY_0 && keysym <= GDK_KEY_9) return static_cast<int>('0' + (keysym - GDK_KEY_0));
    if (keysym >= GDK_KEY_F1 && keysym <= GDK_KEY_F12) return static_cast<int>(0x70 + (keysym - GDK_KEY_F1));
    // Keypad digits keep codes apart from the top row: keypad 5 gives 0x65, top-row 5 gives '5'.
    if (keysym >= GDK_KEY_KP_0 && keysym <= GDK_KEY_KP_9)
        return static_cast<int>(0x60 + (keysym - GDK_KEY_KP_0));
    switch (keysym) {
    case GDK_KEY_BackSpace: return 0x08;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return 0x09;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return 0x0D;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return 0x10;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return 0x11;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return 0x12;
    case GDK_KEY_Pause: return 0x13;
    case GDK_KEY_Caps_Lock: return 0x14;
    case GDK_KEY_Escape: return 0x1B;
    case GDK_KEY_space: return 0x20;
    case GDK_KEY_Page_Up: return 0x21;
    case GDK_KEY_Page_Down: return 0x22;
    case GDK_KEY_End: return 0x23;
    case GDK_KEY_Home: return 0x24;
    case GDK_KEY_Left: return 0x25;
    case GDK_KEY_Up: return 0x26;
    case GDK_KEY_Right: return 0x27;
    case GDK_KEY_Down: return 0x28;
    case GDK_KEY_Insert: return 0x2D;
    case GDK_KEY_Delete: return 0x2E;
    default: return 0;
    }
}

}  // namespace plat::gtk

namespace plat::gtk {

input::Place key_place(unsigned keycode, unsigned keysym)
{
    switch (keysym) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return input::Place::up;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return input::Place::left;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return input::Place::down;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return input::Place::right;
    default: break;
    }
    // The key code ignores the layout, so code 25 is the W place whatever letter it types.
    switch (keycode) {
    case 25: return input::Place::w;
    case 38: return input::Place::a;
    case 39: return input::Place::s;
    case 40: return input::Place::d;
    default: return input::Place::other;
    }
}

char32_t key_label(unsigned keysym)
{
    // Latin-1 symbols are their own code points; others carry theirs above 0x01000000.
    if (keysym >= GDK_KEY_A && keysym <= GDK_KEY_Z) return static_cast<char32_t>(keysym - GDK_KEY_A + 'a');
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return static_cast<char32_t>(keysym);
    // For example, 0x010020AC becomes 0x20AC. Symbols outside these ranges, such as Return or the
    // arrows, give 0.
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) return static_cast<char32_t>(keysym - 0x01000000);
    return 0;
}

}  // namespace plat::gtk
