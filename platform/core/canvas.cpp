// The software canvas behind graphics.h: the window's frame, its opening and closing, and a
// pending whole-window picture (the cover) that is decoded into it only when needed.
#include "canvas.h"
#include "core.h"

#include "backend.h"
#include "graphics.h"
#include "input.h"
#include "input_queue.h"
#include "system.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

namespace plat {

Canvas& canvas()
{
    static Canvas c;
    return c;
}

void settle()
{
    Canvas& c = canvas();
    if (!c.cover) return;
    const IMAGE picture = std::move(*c.cover);
    c.cover.reset();
    std::copy_n(picture.data(), static_cast<std::size_t>(c.width) * c.height, c.frame.get());
    // Every row now holds the picture; a row left unmarked would be filled with black by
    // do_spare_work.
    c.lit_rows.assign(c.lit_rows.size(), true);
}

// Gives up the pending picture without decoding it or touching the frame. It moves to covered,
// where do_spare_work can decode it while the program idles.
void drop_cover()
{
    Canvas& c = canvas();
    if (!c.cover) return;
    c.covered = std::move(c.cover);
    c.cover.reset();
}

bool whole_frame(int x, int y, int width, int height)
{
    const Canvas& c = canvas();
    return x == 0 && y == 0 && width == c.width && height == c.height;
}

void enter()
{
    backend::pump();
    present_if_due();
}

void after_draw() { present_if_due(); }

const std::uint32_t* framebuffer()
{
    // A pending cover is not in the frame yet, so it is copied in before anyone reads the pixels.
    settle();
    return canvas().frame.get();
}
int framebuffer_width() { return canvas().width; }
int framebuffer_height() { return canvas().height; }

// Forgets the window's state without calling backend::close_window; closegraph is the call that
// closes it.
void reset_canvas()
{
    canvas() = Canvas{};
    input_queue().clear();
    input::reset();
}

}  // namespace plat

using plat::canvas;

void initgraph(int width, int height, int /*flags*/)
{
    plat::backend::pump();
    auto& c = canvas();
    if (c.open) closegraph();
    width = std::max(1, width);
    height = std::max(1, height);
    // Widened before multiplying, so that the product is not computed in int.
    const std::size_t count = static_cast<std::size_t>(width) * height;
    c.frame.reset(plat::backend::allocate_black(count));
    if (!c.frame) throw std::bad_alloc();
    c.lit_rows.assign(static_cast<std::size_t>(height), false);
    // Left uninitialised, unlike the frame: shown_rows, all false, marks its rows as not yet
    // written.
    c.shown.reset(new std::uint32_t[count]);
    c.shown_rows.assign(static_cast<std::size_t>(height), false);
    if (!plat::backend::open_window(width, height)) {
        std::fputs("the window could not be opened\n", stderr);
        sys::end_program(1);
    }
    c.open = true;
    c.width = width;
    c.height = height;
    c.damage.clear();
    // The window shows black from its opening, as the frame is: shown already.
    c.presented = true;
    // With presented true, FlushBatchDraw paces even the first frame, measuring its interval from
    // this moment.
    c.last_present_us = plat::backend::now_us();
}

void closegraph()
{
    plat::backend::pump();
    auto& c = canvas();
    if (!c.open) return;
    // Before the buffers are freed, because this also ends the backend's thread.
    plat::backend::close_window();
    c.open = false;
    c.batch = false;
    c.width = c.height = 0;
    c.frame.reset();
    c.lit_rows.clear();
    c.shown.reset();
    c.shown_rows.clear();
    c.damage.clear();
    c.cover.reset();
    c.covered.reset();
    plat::input_queue().clear();
}
