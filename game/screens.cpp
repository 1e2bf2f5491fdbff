#include "qirn.h"

#include <string>
#include <vector>

namespace {

// At most this many characters on a line of keys: about 690 pixels of the built-in font.
constexpr std::size_t KEYS_LINE_CHARS = 120;

bool on_back() { return mou.x >= 50 && mou.x <= 150 && mou.y >= 720 && mou.y <= 780; }

void back_button(COLORREF fill) { button(50, 720, 150, 780, "R", 30, 55, 745, "Back", fill); }

// The keys that act as "Back", so that a screen can be left without a mouse: Return, Escape, Space.
constexpr int BACK_KEYS[] = {0x0D, 0x1B, 0x20};
// Said last on each screen; not drawn, the window keeps its lines and shows its "Back" button.
const char* const BACK_SAID = "Press Return, Escape or Space to go back.";

// Whether one of the keys acting as "Back" was pressed since the last look.
bool back_key_pressed()
{
    bool pressed = false;
    for (int vk : BACK_KEYS)
        pressed = sys::key_pressed(vk) || pressed;
    return pressed;
}

// Runs the screen's loop until "Back" is clicked or a key acting as it is pressed, then puts the
// saved window back.
void wait_for_back(IMAGE& first)
{
    // Presses of these keys kept from the board (which does not use them) must not close the
    // screen at once.
    while (back_key_pressed()) {
    }
    back_button(GREEN);
    while (true) {
        BeginBatchDraw();
        // Every message that waits is taken in this frame, as in the game's frame.
        bool back = false;
        bool taken = peekmessage(&Mou_N, EX_ALL, true);
        do {
            if (Mou_N.message == WM_MOUSEMOVE) {
                mou.x = Mou_N.x;
                mou.y = Mou_N.y;
            }
            back = on_back() && Mou_N.message == WM_LBUTTONDOWN;
        } while (!back && taken && (taken = peekmessage(&Mou_N, EX_ALL, true)));
        if (back || back_key_pressed()) break;
        back_button(on_back() ? RED : GREEN);
        FlushBatchDraw();
    }
    // What was pressed while the screen was open does not act on the board behind it.
    sys::drop_waiting_presses();
    cleardevice();
    EndBatchDraw();
    putimage(0, 0, &first, SRCCOPY);
}

}  // namespace

void rule()
{
    IMAGE first;
    getimage(&first, 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    cleardevice();
    settextcolor(WHITE);
    setbkmode(TRANSPARENT);
    const std::string keys = "4. " + keys_line();
    const char* const line[6] = {
        "   Game Rules",
        "1. The game is in English mode.",
        "2. 'S' is the starting point, 'F' is the ending point. Green is the passage, red is the wall, "
        "and the small icon represents the character.",
        "3. Use 'W', 'S', 'A', 'D' to control the character to move up, down, left, and right.",
        keys.c_str(),
        "5. On a touch screen, swipe to step, hold to walk.",
    };
    const int x[6] = {50, 50, 45, 50, 50, 50};
    const int lines = sys::touch_screen() ? 6 : 5;
    for (int i = 0; i < lines; i++) {
        if (i == 4) continue;
        outtextxy(x[i], 50 + 50 * i, line[i]);
    }
    // The keys, broken after a key where the line would run off the window, go on 25 px lower.
    std::string rest = keys;
    for (int y = 250; !rest.empty(); y += 25) {
        // The last "; " that leaves at most KEYS_LINE_CHARS before it; the whole rest if none.
        std::size_t cut = rest.size();
        if (cut > KEYS_LINE_CHARS) {
            const std::size_t before = rest.rfind("; ", KEYS_LINE_CHARS - 1);
            if (before != std::string::npos && before > 0) cut = before + 1;
        }
        outtextxy(y == 250 ? 50 : 68, y, rest.substr(0, cut).c_str());
        rest.erase(0, cut < rest.size() ? cut + 1 : cut);
    }
    std::vector<const char*> said(line, line + lines);
    said.push_back(BACK_SAID);
    say_lines(said.data(), static_cast<int>(said.size()));
    wait_for_back(first);
}

void about_()
{
    IMAGE first;
    getimage(&first, 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    cleardevice();
    putimage(0, 0, &about, SRCCOPY);
    // What the picture says, in English.
    const char* const said[] = {
        "Qirn",
        "Labyrinth game, version " QIRN_VERSION_TEXT,
        "Made by the Qirn team",
        "Version notes: this version adds a graphical window, buttons, simpler saving and opening "
        "of records, and confirmation windows against accidental exits",
        "Records of version 2.0 should not be opened in this version: its labyrinth was 25 by 50, "
        "this one's is 50 by 50",
        "Have fun, everyone!",
        BACK_SAID,
    };
    say_lines(said, static_cast<int>(sizeof said / sizeof said[0]));
    wait_for_back(first);
}
