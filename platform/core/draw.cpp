// The drawing calls of graphics.h that write the frame: pictures put and read back, clearing,
// filled rectangles with round corners, and the fill colour.
#include "canvas.h"

#include "graphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plat {

void fill_rect(Rect r, std::uint32_t rgb)
{
    Canvas& c = canvas();
    settle();
    r = add_damage(r);
    for (int y = r.top; y < r.bottom; ++y) {
        if (rgb == 0 && !c.lit_rows[y]) continue;  // black already
        std::uint32_t* row = frame_row(y);
        std::fill(row + r.left, row + r.right, rgb);
    }
}

}  // namespace plat

using plat::canvas;
using plat::Rect;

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
            plat::add_damage(Rect{0, 0, c.width, c.height});
            plat::after_draw();
            return;
        }
    }
    plat::settle();
    const Rect r = plat::add_damage(Rect{x, y, x + img->getwidth(), y + img->getheight()});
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
    c.cleared_in_batch = true;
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
    plat::add_damage(Rect{left, top, right + 1, bottom + 1});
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
