#include "qirn.h"

namespace {

int clamp_cell(int v)
{
    if (v < 0) return 0;
    if (v > QIRN_SIZE - 1) return QIRN_SIZE - 1;
    return v;
}

// What has been said of the walk: the figure's place is said once the keys are let go after a
// step (a held walk is said where it stops, not cell by cell), and a wall once for each push.
bool place_unsaid = true;  // the figure moved (or the board is new) since its place was said
bool wall_said = false;    // "Wall." was said and no key has been let go or moved since

void say_stop()
{
    if (place_unsaid) say_where(false);
    place_unsaid = false;
}

}  // namespace

void walk_said_afresh()
{
    place_unsaid = true;
    wall_said = false;
}

namespace {

// In polling order: W up, S down, A left, D right.
const int key[4] = {'W', 'S', 'A', 'D'};
const int step_x[4] = {-1, 1, 0, 0};
const int step_y[4] = {0, 0, -1, 1};
const char* const word[4] = {"on", "under", "left", "right"};
const char code[4] = {'o', 'u', 'l', 'r'};

}  // namespace

int step(int k)
{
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
        say_stop();
        if (!wall_said) sys::say("Wall.");
        wall_said = true;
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
    if (role.x != old_x || role.y != old_y) {
        count_step();
        layer_moved(old_x, old_y);
        place_unsaid = true;
        wall_said = false;
    } else if (!wall_said) {
        // The grid's edge stops the figure as a wall does.
        say_stop();
        sys::say("Wall.");
        wall_said = true;
    }
    return WALK_ON;
}

int walk()
{
    bool held = false;
    for (int k = 0; k < 4; k++) {
        if (!sys::key_down(key[k])) continue;
        held = true;
        if (run_armed || sys::key_down(VK_SHIFT_)) return run(k);  // Shift with a direction runs
        const int moved = step(k);
        if (moved != WALK_ON) return moved;
        sys::sleep_ms(100);
    }
    // Let go only when no direction key is down: one held before it walks is no stop.
    for (int k = 0; k < 4 && !held; k++)
        held = sys::key_held(key[k]);
    if (!held) {
        say_stop();
        wall_said = false;
    }
    return WALK_ON;
}

void fif_()
{
    const char* const text[5] = {"5 seconds to exit", "4 second to exit", "3 seconds to exit",
                                 "2 seconds to exit", "1 second to exit"};
    settextcolor(BLACK);
    setbkmode(TRANSPARENT);
    // Said once as it first shows: the picture's word, how well it went and the countdown.
    const char* said[2 + FIN_LINES] = {"Great!"};
    int lines = 1;
    for (int k = 0; k < fin_lines; k++)
        said[lines++] = fin_line[k].c_str();
    said[lines++] = text[0];
    say_lines(said, lines);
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
