#include "qirn.h"

#include <cstdio>
#include <string>

int steps = 0;
long long play_ms = 0;
int start_x = 0, start_y = 0;
int way = -1;

namespace {

bool counting = false;      // the first step has been made
long long clock_from = -1;  // when the running stretch of play began, or -1: the clock stands

}  // namespace

std::string clock_text(long long ms)
{
    const long long s = ms / 1000;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string step_text(int n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

void count_reset()
{
    steps = 0;
    play_ms = 0;
    counting = false;
    clock_from = -1;
    start_x = role.x;
    start_y = role.y;
    way = shortest_way();
    walk_said_afresh();  // a new board: where the figure stands is said at its first frame
}

void count_step()
{
    steps++;
    if (!counting) {
        counting = true;
        clock_from = sys::play_clock_ms();
        day_started();
    }
}

void clock_pause()
{
    if (clock_from < 0) return;
    play_ms += sys::play_clock_ms() - clock_from;
    clock_from = -1;
}

void clock_resume()
{
    if (counting && clock_from < 0) clock_from = sys::play_clock_ms();
}
