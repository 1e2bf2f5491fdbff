// The frame every drawing call writes: its state, and the calls the canvas's files share.
//
// Owned by: platform core, internal to it (the game sees graphics.h, backends and tests core.h).
// Called from the game's main thread only.
//
// The canvas's files: canvas.cpp (the window's frame, opening and closing it), draw.cpp (the
// drawing calls), picture.cpp (IMAGE and loading pictures), text.cpp (text), damage.cpp (what
// changed since the last present, and presenting it), batch.cpp (batch drawing, pacing and the
// work done while idle), read_file.cpp (reading a whole file).
#pragma once

#include "backend.h"
#include "geometry.h"
#include "graphics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plat {

// Pixels that start black, for the frame: memory that the backend knows to be zero is taken as
// it is, so that rows never drawn on are never written (backend::allocate_black).
struct FreeBlack {
    void operator()(std::uint32_t* pixels) const { backend::free_black(pixels); }
};
using BlackPixels = std::unique_ptr<std::uint32_t[], FreeBlack>;

struct Canvas {
    bool open = false;
    int width = 0, height = 0;
    BlackPixels frame;  // what drawing produced
    // The rows of the frame drawn on since it was made. The others are black in memory that
    // nothing has written: they are neither written nor read until something is drawn there, so
    // that a first screen that is mostly black does not wait for the memory of a whole frame.
    std::vector<bool> lit_rows;
    // What the backend was last given. A row that was only ever black is not written (nor read)
    // until it is first lit or the program has spare time, so that the first screen, mostly
    // black, does not wait for the memory of a whole copy.
    std::unique_ptr<std::uint32_t[]> shown;
    std::vector<bool> shown_rows;
    std::vector<Rect> damage;  // regions drawn on since the last present
    bool batch = false;
    bool pacing = true;
    bool pacing_env_read = false;
    bool presented = false;            // at least one present happened
    bool last_present_changed = true;  // the last present showed something new
    std::int64_t last_present_us = 0;
    // The frame loop's batch: when the last one began, the input count then, and whether it
    // ended with a flush (a move into a wall ends it without one).
    std::int64_t batch_begun_us = 0;
    std::uint64_t posted_at_batch = 0;
    bool batch_flushed = true;
    bool cleared_in_batch = false;  // the window was cleared since the batch began: a new screen
    COLORREF text_colour = WHITE;
    COLORREF fill_colour = WHITE;
    int bk_mode = OPAQUE;
    std::vector<Rect> rects;  // scratch for present
    // A loaded picture put over the whole frame before it was decoded: the frame is that picture,
    // decoded into it only when its pixels are needed. A picture drawn over whole before that was
    // never decoded, nor shown; a copy saved from the frame in the meantime shares it, so it is
    // likely to come back and is decoded the next time the program idles (`covered`).
    std::optional<IMAGE> cover;
    std::int64_t cover_since_us = 0;
    std::optional<IMAGE> covered;
};

// --- canvas.cpp: the frame ------------------------------------------------------------------

Canvas& canvas();

// The frame's pixels are to be read or written: a pending cover is decoded into it first.
void settle();

// Row y of the frame, to be drawn on.
inline std::uint32_t* frame_row(int y)
{
    Canvas& c = canvas();
    c.lit_rows[y] = true;
    return c.frame.get() + static_cast<std::size_t>(y) * c.width;
}

// The whole frame is about to be drawn over: a pending cover is dropped undecoded.
void drop_cover();

bool whole_frame(int x, int y, int width, int height);

// Every operation starts here: due input and probes first, then overdue presents.
void enter();

// Every drawing operation ends here: shows its pixels once a present is due.
void after_draw();

// --- damage.cpp: what changed, and presenting it ------------------------------------------

// Clips r to the window and adds it to the damaged region; returns the clipped rectangle.
Rect add_damage(Rect r);

// Makes row y of the shown copy black.
void darken_row(int y);

// Diffs the damaged region against the shown copy and presents what changed.
void present_now();

// Outside batch drawing, shows pending changes once a display interval has passed since the
// last present, so drawing reaches the window without a flush and without a wait.
void present_if_due();

// --- draw.cpp: the drawing calls ------------------------------------------------------------

inline std::uint32_t to_rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Fills r (clipped to the window) with one colour.
void fill_rect(Rect r, std::uint32_t rgb);

}  // namespace plat
