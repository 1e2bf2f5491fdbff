#include "qirn.h"

namespace {

bool on_back() { return mou.x >= 50 && mou.x <= 150 && mou.y >= 720 && mou.y <= 780; }

void back_button(COLORREF fill) { button(50, 720, 150, 780, "R", 30, 55, 745, "Back", fill); }

// Runs the screen's loop until "Back" is clicked, then puts the saved window back.
void wait_for_back(IMAGE& first)
{
    back_button(GREEN);
    while (true) {
        BeginBatchDraw();
        peekmessage(&Mou_N, EX_ALL, true);
        if (Mou_N.message == WM_MOUSEMOVE) {
            mou.x = Mou_N.x;
            mou.y = Mou_N.y;
        }
        if (on_back()) {
            back_button(RED);
            if (Mou_N.message == WM_LBUTTONDOWN) break;
        } else {
            back_button(GREEN);
        }
        FlushBatchDraw();
    }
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
    outtextxy(50, 50, "   Game Rules");
    outtextxy(50, 100, "1. The game is in English mode.");
    outtextxy(45, 150,
              "2. 'S' is the starting point, 'F' is the ending point. Green is the passage, red is "
              "the wall, and the small icon represents the character.");
    outtextxy(50, 200,
              "3. Use 'W', 'S', 'A', 'D' to control the character to move up, down, left, and right.");
    if (sys::touch_screen()) outtextxy(50, 250, "4. On a touch screen, swipe to step, hold to walk.");
    wait_for_back(first);
}

void about_()
{
    IMAGE first;
    getimage(&first, 0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    cleardevice();
    putimage(0, 0, &about, SRCCOPY);
    wait_for_back(first);
}
