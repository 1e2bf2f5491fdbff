/*
 * Searches arr breadth first for the nearest 'F' other than the start cell; shortest_way turns the
 * resulting cell list into a step count.
 */
#include "qirn.h"

#include <algorithm>
#include <vector>

std::vector<int> way_from(int x, int y)
{
    constexpr int CELLS = QIRN_SIZE * QIRN_SIZE;
    // Breadth first from (x, y); `from` holds the cell each reached cell was reached from.
    static int from[CELLS];
    static int todo[CELLS];
    // The buffers are static, so the previous call's marks must go first.
    std::fill(from, from + CELLS, -1);
    std::vector<int> path;
    if (x < 0 || x >= QIRN_SIZE || y < 0 || y >= QIRN_SIZE) return path;
    const int start = x * QIRN_SIZE + y;
    int head = 0, tail = 0;
    // Being its own parent marks the start as reached, so it is never queued again.
    from[start] = start;
    todo[tail++] = start;
    int found = -1;
    while (head < tail) {
        const int at = todo[head++];
        const int i = at / QIRN_SIZE, j = at % QIRN_SIZE;
        if (arr[i][j] == 'F' && at != start) {
            found = at;
            break;
        }
        // Down, right, up, left.
        const int next[4] = {i + 1 < QIRN_SIZE ? at + QIRN_SIZE : -1, j + 1 < QIRN_SIZE ? at + 1 : -1,
                             i > 0 ? at - QIRN_SIZE : -1, j > 0 ? at - 1 : -1};
        for (int n : next) {
            if (n < 0 || from[n] != -1 || arr[n / QIRN_SIZE][n % QIRN_SIZE] == '*') continue;
            from[n] = at;
            todo[tail++] = n;
        }
    }
    if (found < 0) return path;
    for (int at = found; at != start; at = from[at])
        path.push_back(at);
    path.push_back(start);
    std::reverse(path.begin(), path.end());
    return path;
}

int shortest_way()
{
    const std::vector<int> path = way_from(start_x, start_y);
    // The path includes both ends: 3 cells make 2 steps.
    return path.empty() ? -1 : static_cast<int>(path.size()) - 1;
}
