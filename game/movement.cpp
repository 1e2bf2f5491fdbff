#include "qirn.h"

namespace {

int clamp_cell(int v)
{
    if (v < 0) return 0;
    if (v > QIRN_SIZE - 1) return QIRN_SIZE - 1;
    return v;
}

}  // namespace

int walk()
{
    // In polling order: W up, S down, A left, D right.
    const int key[4] = {'W', 'S', 'A', 'D'};
    const int step_x[4] = {-1, 1, 0, 0};
    const int step_y[4] = {0, 0, -1, 1};
    const char* const word[4] = {"on", "under", "left", "right"};
    const char code[4] = {'o', 'u', 'l', 'r'};

    for (int k = 0; k < 4; k++) {
        if (!sys::key_down(key[k])) continue;
        const int old_x = role.x;
        const int old_y = role.y;
        role.x = clamp_cell(role.x + step_x[k]);
        role.y = clamp_cell(role.y + step_y[k]);
        role.diredtion = word[k];
        // One step back from the new position; inside the grid also after a clamp.
        const int behind_x = role.x - step_x[k];
        const int behind_y = role.y - step_y[k];
        const char target = arr[role.x][role.y];
        if (target == '*') {
            role.x = old_x;
            role.y = old_y;
            return WALK_BLOCKED;
        } else if (target == 'S') {
            arr[behind_x][behind_y] = '+';
            output2(behind_x, behind_y, 'g');
        } else if (target == '+') {
            arr[role.x][role.y] = '0';
            output2(role.x, role.y, code[k]);
            if (arr[behind_x][behind_y] != 'S') {
                arr[behind_x][behind_y] = '+';
                output2(behind_x, behind_y, 'g');
            }
        } else if (target == 'F') {
            count_step();
            finish_record();  // the bests are kept before the countdown
            fif_();
            return WALK_FINISHED;
        }
        if (role.x != old_x || role.y != old_y) count_step();
        sys::sleep_ms(100);
    }
    return WALK_ON;
}

void fif_()
{
    const char* const text[5] = {"5 seconds to exit", "4 second to exit", "3 seconds to exit",
                                 "2 seconds to exit", "1 second to exit"};
    settextcolor(BLACK);
    setbkmode(TRANSPARENT);
    for (int i = 0; i < 5; i++) {
        cleardevice();
        putimage(0, 0, &fif);
        outtextxy(400, 500, text[i]);
        // How well it went, below the countdown.
        for (int k = 0; k < fin_lines; k++)
            outtextxy(FIN_X, FIN_Y + FIN_STEP * k, fin_line[k].c_str());
        FlushBatchDraw();
        sys::sleep_ms(1000);
        finish_recheck();
    }
}
