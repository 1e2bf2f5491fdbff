// The software canvas behind graphics.h: every operation writes pixels into the framebuffer;
// presenting hands the backend only the rectangles that differ from what it showed last.
#include "core.h"
#include "font_data.h"
#include "scale.h"

#include "backend.h"
#include "graphics.h"
#include "input.h"
#include "input_queue.h"
#include "system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace plat {
namespace {

// Makes `pixels` `count` black pixels a quarter of a megabyte at a time, with the backend's pump
// between the steps: first writes to new memory can be slow (a fault for every page), and a
// page's events must not wait for a whole frame's worth of them.
void grow_black(std::vector<std::uint32_t>& pixels, std::size_t count)
{
    constexpr std::size_t step = 64 * 1024;
    pixels.clear();
    pixels.reserve(count);
    for (std::size_t n = std::min(count, step);; n = std::min(count, n + step)) {
        pixels.resize(n);
        if (n == count) break;
        backend::pump();
    }
}

// Pixels that start black, for the frame: memory that the backend knows to be zero is taken as
// it is, so that rows never drawn on are never written (backend::allocate_black).
struct FreeBlack {
    void operator()(std::uint32_t* pixels) const { backend::free_black(pixels); }
};
using BlackPixels = std::unique_ptr<std::uint32_t[], FreeBlack>;

}  // namespace
}  // namespace plat

// ---------------------------------------------------------------------------------------------
// IMAGE

// The pixels, or the checked file they come from until first read.
struct IMAGE::Pixels {
    std::vector<std::uint32_t> rgb;
    std::shared_ptr<const std::vector<std::uint8_t>> png;
};

IMAGE::IMAGE(int width, int height) { resize(width, height); }

void IMAGE::resize(int width, int height)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_ = std::make_shared<Pixels>();
    plat::grow_black(pixels_->rgb, static_cast<std::size_t>(width_) * height_);
}

void IMAGE::load_later(std::shared_ptr<const std::vector<std::uint8_t>> png, int width, int height)
{
    width_ = width;
    height_ = height;
    pixels_ = std::make_shared<Pixels>();
    pixels_->png = std::move(png);
}

bool IMAGE::pending() const { return pixels_ && pixels_->png; }

// The file was checked when it was loaded (chunks, checksums, header); a picture whose
// compressed data still fails to decode shows black. Scaled in bands, the pixels growing band by
// band, with the backend's pump between them: a large picture holds up the window's (or page's)
// events only briefly, also where first writes to new memory are slow. Decoded once for all the
// copies that share it.
const std::uint32_t* IMAGE::data() const
{
    if (!pixels_) return nullptr;
    if (!pixels_->png) return pixels_->rgb.data();
    constexpr int band_rows = 64;
    auto& rgb = pixels_->rgb;
    const auto png = std::move(pixels_->png);
    pixels_->png.reset();
    const std::size_t row = static_cast<std::size_t>(width_);
    rgb.clear();
    rgb.reserve(row * height_);
    const auto picture = plat::decode_png(*png);
    if (!picture || picture->width <= 0 || picture->height <= 0) {
        plat::set_black(rgb, row * height_);
        return rgb.data();
    }
    for (int top = 0; top < height_; top += band_rows) {
        plat::backend::pump();
        const int bottom = std::min(height_, top + band_rows);
        rgb.resize(row * bottom);
        plat::scale_rows(*picture, width_, height_, top, bottom, rgb.data());
    }
    return rgb.data();
}

// Written to: a picture still shared with copies becomes this one's own first.
std::uint32_t* IMAGE::data()
{
    std::as_const(*this).data();
    if (!pixels_) return nullptr;
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<Pixels>(*pixels_);
    return pixels_->rgb.data();
}

namespace plat {
namespace {

std::uint32_t to_rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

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
    std::vector<Rect> dirty;  // regions touched since the last present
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

Canvas& canvas()
{
    static Canvas c;
    return c;
}

bool empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The frame's pixels are to be read or written: a pending cover is decoded into it first.
void settle()
{
    Canvas& c = canvas();
    if (!c.cover) return;
    const IMAGE picture = std::move(*c.cover);
    c.cover.reset();
    std::copy_n(picture.data(), static_cast<std::size_t>(c.width) * c.height, c.frame.get());
    c.lit_rows.assign(c.lit_rows.size(), true);
}

// Row y of the frame, to be drawn on.
std::uint32_t* frame_row(int y)
{
    Canvas& c = canvas();
    c.lit_rows[y] = true;
    return c.frame.get() + static_cast<std::size_t>(y) * c.width;
}

// The whole frame is about to be drawn over: a pending cover is dropped undecoded.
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

constexpr std::size_t max_dirty_rects = 32;
constexpr std::int64_t cover_grace_us = 200'000;

std::int64_t area(const Rect& r) { return std::int64_t{r.right - r.left} * (r.bottom - r.top); }

// Clips r to the window and adds it to the dirty region; returns the clipped rectangle.
Rect touch(Rect r)
{
    Canvas& c = canvas();
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, c.width);
    r.bottom = std::min(r.bottom, c.height);
    if (empty(r)) return Rect{0, 0, 0, 0};
    auto contains = [](const Rect& outer, const Rect& inner) {
        return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
               outer.bottom >= inner.bottom;
    };
    for (const Rect& d : c.dirty)
        if (contains(d, r)) return r;
    std::erase_if(c.dirty, [&](const Rect& d) { return contains(r, d); });
    if (!c.dirty.empty()) {
        // Drawing often goes on next to the last piece (tiles of a row, glyphs of a line): grow
        // that piece when the bounding box wastes little.
        Rect& last = c.dirty.back();
        const Rect box{std::min(last.left, r.left), std::min(last.top, r.top), std::max(last.right, r.right),
                       std::max(last.bottom, r.bottom)};
        if (area(box) * 2 <= (area(last) + area(r)) * 3) {
            last = box;
            return r;
        }
    }
    c.dirty.push_back(r);
    if (c.dirty.size() > max_dirty_rects) {
        // Too many pieces: one bounding box costs less to track than to keep splitting.
        Rect box = c.dirty.front();
        for (const Rect& d : c.dirty) {
            box.left = std::min(box.left, d.left);
            box.top = std::min(box.top, d.top);
            box.right = std::max(box.right, d.right);
            box.bottom = std::max(box.bottom, d.bottom);
        }
        c.dirty.assign(1, box);
    }
    return r;
}

// Makes row y of the shown copy black.
void darken_row(int y)
{
    Canvas& c = canvas();
    std::uint32_t* row = c.shown.get() + static_cast<std::size_t>(y) * c.width;
    std::fill(row, row + c.width, 0u);
    c.shown_rows[y] = true;
}

// Whether `span` pixels of row y, `now`, are what was last shown there. A row that was only ever
// black is compared with black (without reading a frame row never drawn on), and made black in the
// copy the first time any of it is lit.
bool shown_already(int y, const std::uint32_t* shown, const std::uint32_t* now, std::size_t span)
{
    const Canvas& c = canvas();
    if (!c.shown_rows[y]) {
        if (!c.lit_rows[y] || std::all_of(now, now + span, [](std::uint32_t p) { return p == 0; }))
            return true;
        darken_row(y);
    }
    return std::memcmp(shown, now, span * sizeof(std::uint32_t)) == 0;
}

// Copies the changed pixels of region d into the shown copy and records them as bands of
// consecutive changed rows.
void diff_region(const Rect& d, std::vector<Rect>& out)
{
    Canvas& c = canvas();
    const std::size_t span = static_cast<std::size_t>(d.right - d.left);
    Rect band{0, 0, 0, 0};
    for (int y = d.top; y < d.bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * c.width + d.left;
        std::uint32_t* shown = c.shown.get() + at;
        const std::uint32_t* now = c.frame.get() + at;
        if (shown_already(y, shown, now, span)) {
            if (!empty(band)) out.push_back(band);
            band = Rect{0, 0, 0, 0};
            continue;
        }
        std::size_t first = 0, last = span;
        while (shown[first] == now[first])
            ++first;
        while (shown[last - 1] == now[last - 1])
            --last;
        std::memcpy(shown + first, now + first, (last - first) * sizeof(std::uint32_t));
        const int l = d.left + static_cast<int>(first), r = d.left + static_cast<int>(last);
        if (empty(band)) {
            band = Rect{l, y, r, y + 1};
        } else {
            band.left = std::min(band.left, l);
            band.right = std::max(band.right, r);
            band.bottom = y + 1;
        }
    }
    if (!empty(band)) out.push_back(band);
}

// Diffs the dirty region against the shown copy and presents what changed.
void present_now()
{
    Canvas& c = canvas();
    if (!c.open) return;
    settle();
    c.rects.clear();
    for (const Rect& d : c.dirty)
        diff_region(d, c.rects);
    c.dirty.clear();
    backend::present(c.frame.get(), c.width, c.height, c.rects.data(), static_cast<int>(c.rects.size()));
    c.presented = true;
    c.last_present_changed = !c.rects.empty();
    c.last_present_us = backend::now_us();
}

// Outside batch drawing, shows pending changes once a display interval has passed since the
// last present, so drawing reaches the window without a flush and without a wait.
void present_if_due()
{
    Canvas& c = canvas();
    if (!c.open || c.batch || c.dirty.empty()) return;
    const std::int64_t now = backend::now_us();
    // A cover that the next drawing may hide waits a little for it (the picture under a screen
    // drawn at once is never decoded); a flush or a wait presents it at once.
    if (c.cover && now - c.cover_since_us < cover_grace_us) return;
    if (!c.presented || now - c.last_present_us >= frame_interval_us) present_now();
}

// Every operation starts here: due input and probes first, then overdue presents.
void enter()
{
    backend::pump();
    present_if_due();
}

void after_draw() { present_if_due(); }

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
// neither spins nor runs more than 60 such frames a second.
constexpr std::int64_t unflushed_interval_us = (1'000'000 + 59) / 60;

void pace_unflushed_batch()
{
    Canvas& c = canvas();
    if (c.open && c.batch && !c.batch_flushed && pacing()) {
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
}

void fill_rect(Rect r, std::uint32_t rgb)
{
    Canvas& c = canvas();
    settle();
    r = touch(r);
    for (int y = r.top; y < r.bottom; ++y) {
        if (rgb == 0 && !c.lit_rows[y]) continue;  // black already
        std::uint32_t* row = frame_row(y);
        std::fill(row + r.left, row + r.right, rgb);
    }
}

// Decodes one UTF-8 sequence at text[i]; returns the code point (or -1 for a malformed
// sequence) and advances i past it.
long next_code_point(std::string_view text, std::size_t& i)
{
    const unsigned char b = static_cast<unsigned char>(text[i++]);
    if (b < 0x80) return b;
    int extra = 0;
    long cp = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else
        return -1;
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp;
}

const font::Glyph& glyph_for(long cp)
{
    if (cp < font::first_char || cp >= font::first_char + font::glyph_count) cp = '?';
    return font::glyphs[cp - font::first_char];
}

void blend_glyph(const font::Glyph& g, int pen_x, int top, std::uint32_t rgb)
{
    const int gx = pen_x + g.left, gy = top + g.top;
    settle();
    const Rect r = touch(Rect{gx, gy, gx + g.width, gy + g.height});
    const int fr = (rgb >> 16) & 0xFF, fg = (rgb >> 8) & 0xFF, fb = rgb & 0xFF;
    for (int y = r.top; y < r.bottom; ++y) {
        const unsigned char* cov = font::coverage + g.offset + static_cast<std::size_t>(y - gy) * g.width;
        std::uint32_t* row = frame_row(y);
        for (int x = r.left; x < r.right; ++x) {
            const int a = cov[x - gx];
            if (a == 0) continue;
            const std::uint32_t p = row[x];
            const int br = (p >> 16) & 0xFF, bg = (p >> 8) & 0xFF, bb = p & 0xFF;
            // (background x (255 - a) + text x a) / 255, rounded to nearest.
            const int r2 = (br * (255 - a) + fr * a + 127) / 255;
            const int g2 = (bg * (255 - a) + fg * a + 127) / 255;
            const int b2 = (bb * (255 - a) + fb * a + 127) / 255;
            row[x] = (static_cast<std::uint32_t>(r2) << 16) | (static_cast<std::uint32_t>(g2) << 8) |
                     static_cast<std::uint32_t>(b2);
        }
    }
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

void present_pending()
{
    Canvas& c = canvas();
    if (c.open && !c.batch && !c.dirty.empty()) present_now();
}

void present_for_pause()
{
    Canvas& c = canvas();
    if (c.open && !c.dirty.empty()) present_now();
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path)
{
    sys::File f = sys::open_file(path, "rb");
    if (!f) return std::nullopt;
    // Read in steps of the size the file reported, one more byte to see its end (capped: a size
    // from the stream is only a hint), so that the buffer is neither grown nor copied on the way,
    // nor larger than the file; without a size, in steps of 64 KiB.
    std::vector<std::uint8_t> bytes;
    std::size_t expected = 0;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        const long end = std::ftell(f.get());
        if (end > 0) expected = static_cast<std::size_t>(end);
    }
    std::rewind(f.get());
    constexpr std::size_t first_step = 65536, largest_step = std::size_t{64} << 20;
    std::size_t size = 0;
    for (std::size_t step = expected > 0 ? std::min(expected + 1, largest_step) : first_step;;) {
        bytes.resize(size + step);
        const std::size_t n = std::fread(bytes.data() + size, 1, step, f.get());
        size += n;
        if (n < step) break;
        step = expected >= size ? std::min(expected - size + 1, largest_step) : first_step;
    }
    bytes.resize(size);
    if (std::ferror(f.get())) return std::nullopt;
    return bytes;
}

const std::uint32_t* framebuffer()
{
    settle();
    return canvas().frame.get();
}
int framebuffer_width() { return canvas().width; }
int framebuffer_height() { return canvas().height; }

void reset_canvas()
{
    canvas() = Canvas{};
    input_queue().clear();
    input::reset();
}

}  // namespace plat

// ---------------------------------------------------------------------------------------------
// graphics.h

using plat::canvas;
using plat::Rect;

// Checks a PNG file and makes it img's picture, decoded when first drawn; a file that fails the
// check leaves img as it was. A size of 0 takes the file's own.
static void set_picture(IMAGE* img, std::vector<std::uint8_t> png, int width, int height)
{
    const auto size = plat::png_size(png);
    if (!size) return;
    if (width <= 0) width = size->width;
    if (height <= 0) height = size->height;
    img->load_later(std::make_shared<const std::vector<std::uint8_t>>(std::move(png)), width, height);
}

void loadimage(IMAGE* img, const char* file, int width, int height)
{
    plat::enter();
    if (!img || !file) return;
    if (auto bytes = plat::read_file(file)) set_picture(img, std::move(*bytes), width, height);
}

void loadimage(IMAGE* img, const unsigned char* png, std::size_t size, int width, int height)
{
    plat::enter();
    if (!img || !png) return;
    set_picture(img, std::vector<std::uint8_t>(png, png + size), width, height);
}

void initgraph(int width, int height, int /*flags*/)
{
    plat::backend::pump();
    auto& c = canvas();
    if (c.open) closegraph();
    width = std::max(1, width);
    height = std::max(1, height);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    c.frame.reset(plat::backend::allocate_black(count));
    if (!c.frame) throw std::bad_alloc();
    c.lit_rows.assign(static_cast<std::size_t>(height), false);
    c.shown.reset(new std::uint32_t[count]);
    c.shown_rows.assign(static_cast<std::size_t>(height), false);
    if (!plat::backend::open_window(width, height)) {
        std::fputs("the window could not be opened\n", stderr);
        sys::end_program(1);
    }
    c.open = true;
    c.width = width;
    c.height = height;
    c.dirty.clear();
    // The window shows black from its opening, as the frame is: shown already.
    c.presented = true;
    c.last_present_us = plat::backend::now_us();
}

void closegraph()
{
    plat::backend::pump();
    auto& c = canvas();
    if (!c.open) return;
    plat::backend::close_window();
    c.open = false;
    c.batch = false;
    c.width = c.height = 0;
    c.frame.reset();
    c.lit_rows.clear();
    c.shown.reset();
    c.shown_rows.clear();
    c.dirty.clear();
    c.cover.reset();
    c.covered.reset();
    plat::input_queue().clear();
}

void settextcolor(COLORREF color) { canvas().text_colour = color; }
void setbkmode(int mode) { canvas().bk_mode = mode; }
COLORREF getfillcolor() { return canvas().fill_colour; }
void setfillcolor(COLORREF color) { canvas().fill_colour = color; }

void putimage(int x, int y, const IMAGE* img, unsigned long /*rop*/)
{
    plat::enter();
    auto& c = canvas();
    if (!img || !c.open || img->getwidth() == 0 || img->getheight() == 0) return;
    if (plat::whole_frame(x, y, img->getwidth(), img->getheight())) {
        plat::drop_cover();
        if (img->pending()) {
            c.cover = *img;
            c.cover_since_us = plat::backend::now_us();
            plat::touch(Rect{0, 0, c.width, c.height});
            plat::after_draw();
            return;
        }
    }
    plat::settle();
    const Rect r = plat::touch(Rect{x, y, x + img->getwidth(), y + img->getheight()});
    for (int row = r.top; row < r.bottom; ++row) {
        const std::uint32_t* src =
            img->data() + static_cast<std::size_t>(row - y) * img->getwidth() + (r.left - x);
        std::copy(src, src + (r.right - r.left), plat::frame_row(row) + r.left);
    }
    plat::after_draw();
}

void getimage(IMAGE* img, int x, int y, int width, int height)
{
    plat::enter();
    if (!img) return;
    auto& c = canvas();
    if (c.cover && plat::whole_frame(x, y, width, height)) {
        *img = *c.cover;
        return;
    }
    plat::settle();
    img->resize(width, height);  // outside the window stays black
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + img->getwidth(), c.width),
              bottom = std::min(y + img->getheight(), c.height);
    for (int row = top; row < bottom; ++row) {
        const std::uint32_t* src = c.frame.get() + static_cast<std::size_t>(row) * c.width + left;
        std::copy(src, src + std::max(0, right - left),
                  img->data() + static_cast<std::size_t>(row - y) * img->getwidth() + (left - x));
    }
}

void cleardevice()
{
    plat::enter();
    auto& c = canvas();
    if (!c.open) return;
    plat::drop_cover();
    plat::fill_rect(Rect{0, 0, c.width, c.height}, 0);
    plat::after_draw();
}

void outtextxy(int x, int y, const char* text)
{
    plat::enter();
    auto& c = canvas();
    if (!text || !c.open) return;
    const std::string_view s(text);
    // The text box (advance x line height) and every glyph's bitmap, as one touched region.
    int advance = 0;
    Rect box{x, y, x, y + plat::font::line_height};
    for (std::size_t i = 0; i < s.size();) {
        const auto& g = plat::glyph_for(plat::next_code_point(s, i));
        box.left = std::min(box.left, x + advance + g.left);
        box.top = std::min(box.top, y + g.top);
        box.right = std::max(box.right, x + advance + g.left + g.width);
        box.bottom = std::max(box.bottom, y + g.top + g.height);
        advance += g.advance;
    }
    box.right = std::max(box.right, x + advance);
    plat::touch(box);
    if (c.bk_mode == OPAQUE) plat::fill_rect(Rect{x, y, x + advance, y + plat::font::line_height}, 0);
    const std::uint32_t rgb = plat::to_rgb(c.text_colour);
    int pen = x;
    for (std::size_t i = 0; i < s.size() && pen < c.width;) {
        const auto& g = plat::glyph_for(plat::next_code_point(s, i));
        plat::blend_glyph(g, pen, y, rgb);
        pen += g.advance;
    }
    plat::after_draw();
}

void solidroundrect(int left, int top, int right, int bottom, int ellipse_width, int ellipse_height)
{
    plat::enter();
    auto& c = canvas();
    if (!c.open) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The shape covers [left, right + 1) x [top, bottom + 1); a pixel is filled when its centre
    // lies inside. Corner ellipses have semi-axes a x b, at most half the shape.
    const double w = right + 1 - left, h = bottom + 1 - top;
    const double a = std::min(std::max(ellipse_width, 0) / 2.0, w / 2.0);
    const double b = std::min(std::max(ellipse_height, 0) / 2.0, h / 2.0);
    const std::uint32_t rgb = plat::to_rgb(c.fill_colour);
    plat::settle();
    plat::touch(Rect{left, top, right + 1, bottom + 1});
    for (int y = std::max(top, 0); y <= std::min(bottom, c.height - 1); ++y) {
        const double py = y + 0.5;
        double inset = 0;
        if (a > 0 && b > 0) {
            double dy = 0;
            if (py < top + b)
                dy = top + b - py;
            else if (py > bottom + 1 - b)
                dy = py - (bottom + 1 - b);
            if (dy > 0) inset = a - a * std::sqrt(std::max(0.0, 1.0 - (dy / b) * (dy / b)));
        }
        // First pixel whose centre is at or right of left + inset; last at or left of the mirror.
        const int x0 = std::max(0, static_cast<int>(std::ceil(left + inset - 0.5)));
        const int x1 = std::min(c.width - 1, static_cast<int>(std::floor(right + 1 - inset - 0.5)));
        if (x0 > x1) continue;
        std::uint32_t* row = plat::frame_row(y);
        std::fill(row + x0, row + x1 + 1, rgb);
    }
    plat::after_draw();
}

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

bool peekmessage(ExMessage* msg, unsigned char filter, bool removemsg)
{
    plat::enter();
    auto m = removemsg ? plat::input_queue().pop(filter) : plat::input_queue().peek(filter);
    if (!m) return false;
    if (msg) *msg = *m;
    return true;
}

bool InputBox(char* buffer, int maxcount, const char* prompt, const char* title, const char* default_text,
              int width, int height, bool only_ok)
{
    plat::enter();
    plat::present_pending();
    std::string text;
    const bool ok = plat::backend::input_box(text, maxcount, prompt ? prompt : "", title ? title : "",
                                             default_text ? default_text : "", width, height, only_ok);
    if (!ok) return false;
    if (buffer && maxcount > 0) {
        // Cut at maxcount - 1 bytes, but never inside a UTF-8 sequence.
        std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(maxcount - 1));
        if (n < text.size())
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                --n;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return true;
}
