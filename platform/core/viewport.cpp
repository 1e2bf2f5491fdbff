/*
 * Fits the canvas into a client area, maps points and rectangles between the two, and keeps a
 * scaled copy of the frame current. fit_viewport computes the picture rectangle on which the
 * mappings and the drawing rest. ScaledFrame::update copies changed pixels into its own canvas,
 * maps each rectangle to the client and renders it from that copy. A new canvas size goes through
 * resize instead, which renews viewport, client buffer and resampler together, since they must
 * agree on the sizes.
 */
#include "viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {
namespace {

// Inverted rectangles count as empty too: intersect returns one when its inputs lie apart.
bool empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

Rect intersect(const Rect& a, const Rect& b)
{
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// floor(a / b) and ceil(a / b) for a >= 0, b > 0, without rounding through floating point.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b; }
// Adding b - 1 carries any remainder up: 7 / 3 becomes 9 / 3 = 3, while 6 / 3 becomes 8 / 3 = 2.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

}  // namespace

Viewport fit_viewport(int client_width, int client_height, int canvas_width, int canvas_height)
{
    Viewport v;
    v.client_width = std::max(0, client_width);
    v.client_height = std::max(0, client_height);
    v.canvas_width = std::max(0, canvas_width);
    v.canvas_height = std::max(0, canvas_height);
    if (v.client_width == 0 || v.client_height == 0 || v.canvas_width == 0 || v.canvas_height == 0) return v;
    // Fit by whichever side limits: compare client_w / canvas_w with client_h / canvas_h exactly.
    int w, h;
    // A 1920 x 1080 client and an 800 x 600 canvas compare 1152000 with 864000, so the height
    // limits: h = 1080, w = 1080 * 800 / 600 = 1440, and the picture starts at x = 240.
    if (std::int64_t{v.client_width} * v.canvas_height <= std::int64_t{v.client_height} * v.canvas_width) {
        w = v.client_width;
        h = static_cast<int>(std::int64_t{v.client_width} * v.canvas_height / v.canvas_width);
    } else {
        h = v.client_height;
        w = static_cast<int>(std::int64_t{v.client_height} * v.canvas_width / v.canvas_height);
    }
    // The division rounds down, to 0 for a canvas of 1000 x 1 in a client 100 wide; one pixel
    // still fits, as no client side is 0 here.
    w = std::max(w, 1);
    h = std::max(h, 1);
    const int left = (v.client_width - w) / 2, top = (v.client_height - h) / 2;
    v.picture = Rect{left, top, left + w, top + h};
    return v;
}

std::optional<Point> client_to_canvas(const Viewport& v, double x, double y)
{
    const Rect& p = v.picture;
    // Written as a negated condition so that a NaN coordinate also yields nothing.
    if (empty(p) || !(x >= p.left && x < p.right && y >= p.top && y < p.bottom)) return std::nullopt;
    // The canvas pixel whose scaled area holds the point.
    const int cx = static_cast<int>(std::floor((x - p.left) * v.canvas_width / (p.right - p.left)));
    const int cy = static_cast<int>(std::floor((y - p.top) * v.canvas_height / (p.bottom - p.top)));
    // The clamp keeps a quotient that floating point rounds up to the canvas size on the last
    // pixel.
    return Point{std::clamp(cx, 0, v.canvas_width - 1), std::clamp(cy, 0, v.canvas_height - 1)};
}

CanvasPoint client_to_canvas_scale(const Viewport& v, double x, double y)
{
    const Rect& p = v.picture;
    if (empty(p)) return {x, y};
    return {(x - p.left) * v.canvas_width / (p.right - p.left),
            (y - p.top) * v.canvas_height / (p.bottom - p.top)};
}

Rect canvas_to_client(const Viewport& v, Rect canvas)
{
    const Rect& p = v.picture;
    // Clipping first makes every coordinate non-negative, which floor_div and ceil_div require.
    canvas = intersect(canvas, Rect{0, 0, v.canvas_width, v.canvas_height});
    if (empty(p) || empty(canvas)) return Rect{0, 0, 0, 0};
    // 64-bit sides keep the products below from overflowing. With a picture 1440 wide from x = 240
    // and a canvas 800 wide, canvas column 100 maps to 180 - 1 + 240 = 419 up to 182 + 1 + 240 =
    // 423, exclusive.
    const std::int64_t pw = p.right - p.left, ph = p.bottom - p.top;
    // Client pixel i covers canvas [i * cw / pw, (i + 1) * cw / pw): it meets [left, right) when
    // i * cw < right * pw and (i + 1) * cw > left * pw.
    Rect r{static_cast<int>(floor_div(canvas.left * pw, v.canvas_width)) - 1 + p.left,
           static_cast<int>(floor_div(canvas.top * ph, v.canvas_height)) - 1 + p.top,
           static_cast<int>(ceil_div(canvas.right * pw, v.canvas_width)) + 1 + p.left,
           static_cast<int>(ceil_div(canvas.bottom * ph, v.canvas_height)) + 1 + p.top};
    return intersect(r, p);
}

WindowSize window_size(int canvas_width, int canvas_height, int scale_num, int scale_den, int room_width,
                       int room_height)
{
    const std::int64_t num = std::max(scale_num, 0), den = std::max(scale_den, 1);
    const auto scaled = [&](int side) {
        // Adding half the divisor rounds half up: 450 at 120 / 96 is 562.5 and gives 108096 / 192
        // = 563.
        return static_cast<int>((std::int64_t{side} * num * 2 + den) / (2 * den));
    };
    const Viewport v =
        fit_viewport(std::min(room_width, scaled(canvas_width)), std::min(room_height, scaled(canvas_height)),
                     canvas_width, canvas_height);
    WindowSize size;
    // Without room the picture is empty, and the sides become 1.
    size.width = std::max(1, v.picture.right - v.picture.left);
    size.height = std::max(1, v.picture.bottom - v.picture.top);
    size.min_width = std::min(scaled(min_client_side), size.width);
    size.min_height = std::min(scaled(min_client_side), size.height);
    return size;
}

void ScaledFrame::resize(int client_width, int client_height)
{
    view_ = fit_viewport(client_width, client_height, view_.canvas_width, view_.canvas_height);
    // The bars get their colour only here, since render stays inside the picture.
    client_.assign(static_cast<std::size_t>(view_.client_width) * view_.client_height, letterbox_colour);
    const Rect& p = view_.picture;
    if (!empty(p)) {
        // The taps depend on both sizes, so the resampler is rebuilt before render uses it.
        resampler_ =
            BoxResampler(view_.canvas_width, view_.canvas_height, p.right - p.left, p.bottom - p.top);
        render(p);
    }
}

std::vector<Rect> ScaledFrame::update(const std::uint32_t* pixels, int width, int height, const Rect* changed,
                                      int count)
{
    std::vector<Rect> out;
    if (width <= 0 || height <= 0) return out;
    const Rect whole{0, 0, width, height};
    // The first frame also comes this way, as the kept size starts at 0 x 0. The canvas and its
    // size are stored before resize, which draws from them; the list of changes is not consulted.
    if (width != view_.canvas_width || height != view_.canvas_height) {
        canvas_.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
        view_.canvas_width = width;
        view_.canvas_height = height;
        resize(view_.client_width, view_.client_height);
        out.push_back(Rect{0, 0, view_.client_width, view_.client_height});
        return out;
    }
    for (int i = 0; i < count; ++i) {
        // Clipping keeps the copy below inside both buffers.
        const Rect c = intersect(changed[i], whole);
        if (empty(c)) continue;
        for (int y = c.top; y < c.bottom; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width;
            std::memcpy(&canvas_[row + c.left], pixels + row + c.left,
                        sizeof(std::uint32_t) * (c.right - c.left));
        }
        // A client pixel that also depends on a later rectangle is drawn again when that one is
        // copied, so the returned rectangles may overlap.
        const Rect r = canvas_to_client(view_, c);
        if (empty(r)) continue;
        render(r);
        out.push_back(r);
    }
    return out;
}

// Redraws the client pixels of `r`, which lies inside the picture.
void ScaledFrame::render(Rect r)
{
    const Rect& p = view_.picture;
    r = intersect(r, p);
    if (empty(r)) return;
    const std::size_t stride = static_cast<std::size_t>(view_.client_width);
    // The resampler counts from the picture's corner, so the rectangle is shifted and the output
    // pointer set to that corner, while rows stay a full client width apart.
    resampler_.run(canvas_.data(), Rect{r.left - p.left, r.top - p.top, r.right - p.left, r.bottom - p.top},
                   &client_[static_cast<std::size_t>(p.top) * stride + p.left], stride);
}

}  // namespace plat
