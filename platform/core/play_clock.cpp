// The playing time: the backend's clock, counted only while someone can play. A hidden window or
// page stops it at once; a lost focus after a second's grace (a glance at another window, a
// notification that takes the focus for a moment, still counts).
#include "backend.h"
#include "input.h"
#include "system.h"

#include <algorithm>
#include <mutex>

namespace plat::input {
namespace {

struct PlayClock {
    std::mutex mutex;
    bool focused = true;
    bool shown = true;
    bool started = false;
    std::int64_t lost_at_us = 0;  // when the focus was last lost
    std::int64_t folded_us = 0;   // backend time up to which the play time is counted
    std::int64_t play_us = 0;
};

// Posted to from the threads that deliver input, so it lives until the process ends.
PlayClock& play_clock()
{
    static PlayClock* const c = new PlayClock;
    return *c;
}

// Under the lock: counts the play time from folded_us up to `now`, in the state since then.
void fold(PlayClock& c, std::int64_t now)
{
    if (!c.started) {
        c.started = true;
        c.folded_us = now;
        return;
    }
    std::int64_t until = now;
    if (!c.shown)
        until = c.folded_us;
    else if (!c.focused)
        until = std::min(now, c.lost_at_us + focus_grace_us);
    if (until > c.folded_us) c.play_us += until - c.folded_us;
    c.folded_us = std::max(c.folded_us, now);
}

}  // namespace

void post_focus(bool focused)
{
    const std::int64_t now = backend::now_us();
    PlayClock& c = play_clock();
    std::lock_guard lock(c.mutex);
    fold(c, now);
    if (c.focused && !focused) c.lost_at_us = now;
    c.focused = focused;
}

void post_shown(bool shown)
{
    const std::int64_t now = backend::now_us();
    PlayClock& c = play_clock();
    std::lock_guard lock(c.mutex);
    fold(c, now);
    c.shown = shown;
}

void reset_play_clock()
{
    PlayClock& c = play_clock();
    std::lock_guard lock(c.mutex);
    c.focused = c.shown = true;
    c.started = false;
    c.lost_at_us = c.folded_us = c.play_us = 0;
}

}  // namespace plat::input

std::int64_t sys::play_clock_ms()
{
    const std::int64_t now = plat::backend::now_us();
    auto& c = plat::input::play_clock();
    std::lock_guard lock(c.mutex);
    plat::input::fold(c, now);
    return c.play_us / 1000;
}
