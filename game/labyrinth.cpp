#include "qirn.h"

#include <deque>
#include <stack>
#include <utility>

namespace {

// The generator's state: the classic linear congruential one, in 32 bits on every platform.
unsigned next_draw = 1;

}  // namespace

void srand_(unsigned seed) { next_draw = seed; }

int rand_()
{
    next_draw = next_draw * 1103515245u + 12345u;
    return static_cast<int>((next_draw / 65536u) % 32768u);
}

void pl_reset()
{
    for (int i = 0; i < QIRN_SIZE; i++) {
        for (int j = 0; j < QIRN_SIZE; j++) {
            arr[i][j] = '*';
        }
    }
}

// Walks from the room (25, 25) two cells at a time, opening the room and the connector between,
// and backs up on the stack when a room has no closed neighbour room left. Every pass shuffles
// the four directions afresh with four draws.
void pl_carve()
{
    const int dx[4] = {1, 0, -1, 0};
    const int dy[4] = {0, 1, 0, -1};
    const int startX = 25;
    const int startY = 25;
    std::stack<std::pair<int, int>, std::deque<std::pair<int, int>>> st;
    st.push({startX, startY});
    arr[startX][startY] = '+';
    while (!st.empty()) {
        int x = st.top().first;
        int y = st.top().second;
        bool found = false;
        int order[4] = {0, 1, 2, 3};
        for (int i = 0; i < 4; i++) {
            int r = rand_() % 4;
            int temp = order[i];
            order[i] = order[r];
            order[r] = temp;
        }
        for (int i = 0; i < 4; i++) {
            int d = order[i];
            int nx = x + 2 * dx[d];
            int ny = y + 2 * dy[d];
            if (nx >= 0 && nx < QIRN_SIZE && ny >= 0 && ny < QIRN_SIZE && arr[nx][ny] == '*') {
                arr[x + dx[d]][y + dy[d]] = '+';
                arr[nx][ny] = '+';
                st.push({nx, ny});
                found = true;
                break;
            }
        }
        if (!found) {
            st.pop();
        }
    }
}

// Ten random openings in the border; the inner neighbour is opened too unless the border cell
// is the start or finish corner.
void pl_open()
{
    for (int k = 0; k < 10; k++) {
        int edge = rand_() % 4;
        int pos = rand_() % QIRN_SIZE;
        if (edge == 0) {
            arr[0][pos] = '+';
            if (pos > 0 && arr[1][pos] == '*') arr[1][pos] = '+';
        } else if (edge == 1) {
            arr[pos][QIRN_SIZE - 1] = '+';
            if (pos < QIRN_SIZE - 1 && arr[pos][QIRN_SIZE - 2] == '*') arr[pos][QIRN_SIZE - 2] = '+';
        } else if (edge == 2) {
            arr[QIRN_SIZE - 1][pos] = '+';
            if (pos < QIRN_SIZE - 1 && arr[QIRN_SIZE - 2][pos] == '*') arr[QIRN_SIZE - 2][pos] = '+';
        } else {
            arr[pos][0] = '+';
            if (pos > 0 && arr[pos][1] == '*') arr[pos][1] = '+';
        }
    }
}

void pl() { pl_seed(static_cast<unsigned>(sys::unix_time())); }

void pl_seed(unsigned seed)
{
    pl_reset();
    srand_(seed);
    pl_carve();
    pl_open();
    number = seed;
}

void start_marks()
{
    arr[0][0] = '0';
    arr[QIRN_SIZE - 1][QIRN_SIZE - 1] = 'F';
    arr[0][1] = '+';
    arr[1][0] = '+';
}
