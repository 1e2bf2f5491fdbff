#include "qirn.h"

#include <array>
#include <cstdint>

bool run_armed = false;

namespace {

constexpr int RUN_PAUSE_MS = 40;  // one cell every 40 ms

const int run_x[4] = {-1, 1, 0, 0};  // W, S, A, D
const int run_y[4] = {0, 0, -1, 1};
const int back[4] = {1, 0, 3, 2};  // the direction opposite each

bool open_cell(int i, int j) { return i >= 0 && i < QIRN_SIZE && j >= 0 && j < QIRN_SIZE && arr[i][j] != '*'; }

// The keys that started the run, while they have not been let go: the message of their own press
// may come after the run began, and is no new press.
std::array<bool, 256> starting{};
// The touches begun before the run (the flick or pad press that started it among them).
std::uint64_t touches_before = 0;

// Any key pressed, a button, or a finger or the pad put down stops a run. A pointer move is only
// taken in; a press of a button stays the last message, for the frame to act on.
bool stop_asked()
{
    if (sys::touches_begun() != touches_before) return true;
    ExMessage m;
    while (peekmessage(&m, EX_ALL, true)) {
        if (m.message == WM_MOUSEMOVE) {
            mou.x = m.x;
            mou.y = m.y;
        } else if (m.message == WM_KEYUP) {
            starting[m.vkcode] = false;
        } else if (m.message == WM_KEYDOWN) {
            if (!starting[m.vkcode]) return true;
        } else if (m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN) {
            Mou_N = m;
            return true;
        }
    }
    return false;
}

}  // namespace

int run(int k)
{
    run_armed = false;
    // What was pressed before the run began does not stop it.
    touches_before = sys::touches_begun();
    starting.fill(true);
    stop_asked();
    starting.fill(false);
    starting[VK_SHIFT_] = true;
    starting["WSAD"[k]] = true;
    for (;;) {
        const int from_x = role.x, from_y = role.y;
        const int moved = step(k);
        if (moved != WALK_ON || (role.x == from_x && role.y == from_y)) return moved;
        FlushBatchDraw();  // each cell of the run is shown
        sys::sleep_ms(RUN_PAUSE_MS);
        if (stop_asked()) return WALK_ON;
        // On along the corridor, round its bends; a junction or a dead end ends the run.
        int ways = 0, next = -1;
        for (int d = 0; d < 4; d++) {
            if (d == back[k] || !open_cell(role.x + run_x[d], role.y + run_y[d])) continue;
            ways++;
            next = d;
        }
        if (ways != 1) return WALK_ON;
        k = next;
    }
}
