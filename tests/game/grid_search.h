// A breadth-first search over the labyrinth grid `arr`, for the tests that ask what can be
// reached from a cell and by which way.
#pragma once

#include "qirn.h"

#include <array>
#include <queue>
#include <utility>

namespace qirn_test {

// The four steps, in the order the search tries them: up, down, left, right (W, S, A, D).
inline constexpr int step_di[4] = {-1, 1, 0, 0};
inline constexpr int step_dj[4] = {0, 0, -1, 1};
inline constexpr char step_key[4] = {'W', 'S', 'A', 'D'};

// For every cell, the step (an index into step_di and step_dj) that first reached it from the
// start through open cells (any but '*'); `start` at the start itself, `unreached` where no way
// leads.
struct GridSearch {
    static constexpr int start = 4;
    static constexpr int unreached = -1;
    std::array<std::array<int, QIRN_SIZE>, QIRN_SIZE> from;

    bool reached(int i, int j) const { return from[i][j] != unreached; }
};

inline GridSearch search_grid(int si, int sj)
{
    GridSearch s;
    for (auto& row : s.from)
        row.fill(GridSearch::unreached);
    std::queue<std::pair<int, int>> todo;
    s.from[si][sj] = GridSearch::start;
    todo.push({si, sj});
    while (!todo.empty()) {
        auto [i, j] = todo.front();
        todo.pop();
        for (int d = 0; d < 4; d++) {
            const int ni = i + step_di[d], nj = j + step_dj[d];
            if (ni < 0 || nj < 0 || ni >= QIRN_SIZE || nj >= QIRN_SIZE) continue;
            if (s.reached(ni, nj) || arr[ni][nj] == '*') continue;
            s.from[ni][nj] = d;
            todo.push({ni, nj});
        }
    }
    return s;
}

}  // namespace qirn_test
