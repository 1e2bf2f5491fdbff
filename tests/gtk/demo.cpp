// A small program with the game's shape, drawn through the shared canvas on the GTK backend:
// a first screen with a green "Back" button; after a click on it, a side bar with a red ">>>"
// and a yellow button and a white figure that D moves one cell right; ">>>" asks
// "Are you sure you want to exit?" (caption "Prompt", OK and Cancel) and OK ends with status 0
// through the platform's one way out, as the game's Exit does.
// The window test drives it like the game, so the backend is proven on its own.
#include "graphics.h"
#include "system.h"

#include <cstdio>

namespace {

bool inside(const ExMessage& m, int left, int top, int right, int bottom)
{
    return m.x >= left && m.x <= right && m.y >= top && m.y <= bottom;
}

void draw_figure(int column)
{
    setfillcolor(BLACK);
    solidroundrect(25, 25, 25 + 15 * 40, 39, 0, 0);
    setfillcolor(WHITE);
    solidroundrect(25 + 15 * column, 25, 39 + 15 * column, 39, 0, 0);
}

}  // namespace

int main()
{
    initgraph(900, 900);
    setbkmode(TRANSPARENT);
    settextcolor(BLACK);

    // First screen: wait for "Back".
    cleardevice();
    setfillcolor(GREEN);
    solidroundrect(50, 720, 150, 780, 30, 30);
    outtextxy(55, 745, "Back");
    ExMessage m;
    for (;;) {
        BeginBatchDraw();
        if (peekmessage(&m) && m.message == WM_LBUTTONDOWN && inside(m, 50, 720, 150, 780)) break;
        FlushBatchDraw();
    }
    EndBatchDraw();

    // Second screen: side bar and figure.
    cleardevice();
    setfillcolor(RED);
    solidroundrect(820, 0, 899, 50, 30, 30);
    outtextxy(850, 15, ">>>");
    setfillcolor(YELLOW);
    solidroundrect(820, 50, 899, 100, 30, 30);
    int column = 0;
    draw_figure(column);
    for (;;) {
        BeginBatchDraw();
        if (peekmessage(&m) && m.message == WM_LBUTTONDOWN && inside(m, 820, 0, 899, 50)) {
            if (sys::message_box("Are you sure you want to exit?", "Prompt", 0x31) == sys::IDOK) sys::end_program(0);
        }
        if (sys::key_down('D') && column < 40) {
            draw_figure(++column);
            std::printf("column %d\n", column);
            std::fflush(stdout);
            FlushBatchDraw();
            sys::sleep_ms(100);
            continue;
        }
        FlushBatchDraw();
    }
}
