// The frame loop: batch drawing, pacing the frames, and the work done while the program idles.
#include "canvas.h"
#include "core.h"

#include "backend.h"
#include "graphics.h"
#include "input.h"
#include "input_queue.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace plat {
namespace {

// Work that makes later frames quicker, for the time the program idles: the picture most
// likely to come back is decoded, and the frame and the copy of what was shown made whole (their
// memory written once, black). Stops when input comes.
bool spare_work_waiting()
{
    const Canvas& c = canvas();
    const auto whole = [](const std::vector<bool>& rows) {
        return std::find(rows.begin(), rows.end(), false) == rows.end();
    };
    return c.covered || !whole(c.shown_rows) || !whole(c.lit_rows);
}

void do_spare_work(std::uint64_t posted)
{
    Canvas& c = canvas();
    if (c.covered) {
        const IMAGE picture = std::move(*c.covered);
        c.covered.reset();
        picture.data();
    }
    constexpr int band_rows = 64;
    for (int y = 0; y < c.height; ++y) {
        if (y % band_rows == 0) {
            backend::pump();
            if (input::posted_count() != posted) return;
        }
        if (!c.shown_rows[y]) darken_row(y);
        if (!c.lit_rows[y]) std::fill_n(frame_row(y), c.width, 0u);
    }
}

// A batch begun again without a flush since the last: the frame before ended early and showed
// nothing (a held key against a wall), and the next one would do the same at once. It waits for
// input, and in any case until a sixtieth of a second after the last began, so that the loop
// neither spins nor runs more than 60 such frames a second. A frame that cleared the window
// began a screen of its own instead (the rules, opened by an action that came with no further
// input): that batch goes on at once.
constexpr std::int64_t unflushed_interval_us = (1'000'000 + 59) / 60;

void pace_unflushed_batch()
{
    Canvas& c = canvas();
    if (c.open && c.batch && !c.batch_flushed && !c.cleared_in_batch && pacing()) {
        const std::int64_t due = c.batch_begun_us + unflushed_interval_us;
        const std::int64_t now = backend::now_us();
        if (due > now && input::posted_count() == c.posted_at_batch)
            backend::idle_wait(c.posted_at_batch, due - now);
        const std::int64_t left = due - backend::now_us();
        if (left > 0) backend::wait_us(left);
    }
    c.batch_begun_us = backend::now_us();
    c.posted_at_batch = input::posted_count();
    c.batch_flushed = false;
    c.cleared_in_batch = false;
}

}  // namespace

void set_pacing(bool on)
{
    canvas().pacing = on;
    canvas().pacing_env_read = true;
}

bool pacing()
{
    Canvas& c = canvas();
    if (!c.pacing_env_read) {
        c.pacing_env_read = true;
        const char* env = std::getenv("QIRN_NO_PACING");
        if (env && std::string_view(env) == "1") c.pacing = false;
    }
    return c.pacing;
}

}  // namespace plat

using plat::canvas;

void BeginBatchDraw()
{
    plat::enter();
    plat::pace_unflushed_batch();
    canvas().batch = true;
}

void FlushBatchDraw()
{
    plat::backend::pump();
    auto& c = canvas();
    c.batch_flushed = true;
    if (!c.open) return;
    const bool had_previous = c.presented;
    const std::int64_t previous = c.last_present_us;
    // Counted before the present: input posted from here on ends an idle wait at once.
    const std::uint64_t posted = plat::input::posted_count();
    plat::present_now();
    plat::input::frame_shown();
    if (!plat::pacing() || !had_previous) return;
    const std::int64_t remaining = plat::frame_interval_us - (plat::backend::now_us() - previous);
    // A frame that showed nothing new, with no input waiting and no key down, would be drawn the
    // same again: wait for input instead of drawing it.
    const bool idle =
        !c.last_present_changed && plat::input_queue().size() == 0 && !plat::input::anything_waiting();
    if (idle) {
        std::int64_t pacing = std::max<std::int64_t>(remaining, 0);
        if (plat::spare_work_waiting()) {
            // The pacing wait first (at least a moment): the frame reaches the screen, and input
            // that comes meanwhile goes before the spare work.
            plat::backend::wait_us(std::max<std::int64_t>(pacing, 1000));
            pacing = 0;
            if (plat::input::posted_count() == posted) plat::do_spare_work(posted);
        }
        // Input that came during the spare work is taken at once.
        if (plat::input::posted_count() == posted) plat::backend::idle_wait(posted, pacing);
        c.last_present_us = plat::backend::now_us();
    } else if (remaining > 0) {
        plat::backend::wait_us(remaining);
        c.last_present_us = plat::backend::now_us();
    }
}

void EndBatchDraw()
{
    plat::backend::pump();
    auto& c = canvas();
    c.batch = false;
    c.batch_flushed = true;
    if (c.open) plat::present_now();
}
