#include "viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {
namespace {

bool empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

Rect intersect(const Rect& a, const Rect& b)
{
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// floor(a / b) and ceil(a / b) for a >= 0, b > 0, without rounding through floating point.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b; }
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Packed-channel arithmetic on 0x00RRGGBB: red and blue travel together in one word, green in
// another, so one multiply weighs two channels at once.
constexpr std::uint32_t rb_mask = 0xFF00FF, g_mask = 0x00FF00;

std::uint32_t settle(std::uint32_t rb, std::uint32_t g)
{
    return (((rb + 0x800080) >> 8) & rb_mask) | (((g + 0x8000) >> 8) & g_mask);
}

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
    if (std::int64_t{v.client_width} * v.canvas_height <= std::int64_t{v.client_height} * v.canvas_width) {
        w = v.client_width;
        h = static_cast<int>(std::int64_t{v.client_width} * v.canvas_height / v.canvas_width);
    } else {
        h = v.client_height;
        w = static_cast<int>(std::int64_t{v.client_height} * v.canvas_width / v.canvas_height);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    const int left = (v.client_width - w) / 2, top = (v.client_height - h) / 2;
    v.picture = Rect{left, top, left + w, top + h};
    return v;
}

std::optional<Point> client_to_canvas(const Viewport& v, double x, double y)
{
    const Rect& p = v.picture;
    if (empty(p) || !(x >= p.left && x < p.right && y >= p.top && y < p.bottom)) return std::nullopt;
    // The canvas pixel whose scaled area holds the point.
    const int cx = static_cast<int>(std::floor((x - p.left) * v.canvas_width / (p.right - p.left)));
    const int cy = static_cast<int>(std::floor((y - p.top) * v.canvas_height / (p.bottom - p.top)));
    return Point{std::clamp(cx, 0, v.canvas_width - 1), std::clamp(cy, 0, v.canvas_height - 1)};
}

Rect canvas_to_client(const Viewport& v, Rect canvas)
{
    const Rect& p = v.picture;
    canvas = intersect(canvas, Rect{0, 0, v.canvas_width, v.canvas_height});
    if (empty(p) || empty(canvas)) return Rect{0, 0, 0, 0};
    const std::int64_t pw = p.right - p.left, ph = p.bottom - p.top;
    // Client pixel i covers canvas [i * cw / pw, (i + 1) * cw / pw): it meets [left, right) when
    // i * cw < right * pw and (i + 1) * cw > left * pw.
    Rect r{static_cast<int>(floor_div(canvas.left * pw, v.canvas_width)) - 1 + p.left,
           static_cast<int>(floor_div(canvas.top * ph, v.canvas_height)) - 1 + p.top,
           static_cast<int>(ceil_div(canvas.right * pw, v.canvas_width)) + 1 + p.left,
           static_cast<int>(ceil_div(canvas.bottom * ph, v.canvas_height)) + 1 + p.top};
    return intersect(r, p);
}

int start_side(int canvas_side, double scale, int available_width, int available_height)
{
    const int wanted = static_cast<int>(std::lround(canvas_side * std::max(scale, 0.0)));
    return std::max(1, std::min({wanted, available_width, available_height}));
}

ScaledFrame::Taps ScaledFrame::make_taps(int canvas, int picture)
{
    // Client pixel i covers canvas [i * canvas / picture, (i + 1) * canvas / picture). Canvas
    // pixel k contributes the part of [k, k + 1) inside it; the weights are cumulative coverage
    // rounded to 1/256, so they always sum to exactly 256.
    Taps t;
    t.stride = canvas / picture + 2;
    t.first.resize(static_cast<std::size_t>(picture));
    t.count.resize(static_cast<std::size_t>(picture));
    t.weights.assign(static_cast<std::size_t>(picture) * t.stride, 0);
    const std::int64_t s = canvas, p = picture;
    auto scaled = [&](std::int64_t part) { return static_cast<int>((part * 256 + s / 2) / s); };
    for (std::int64_t i = 0; i < p; ++i) {
        const std::int64_t lo = i * s, hi = (i + 1) * s;  // in units of 1 / picture canvas pixels
        const int first = static_cast<int>(lo / p);
        int n = 0;
        std::uint16_t* w = &t.weights[static_cast<std::size_t>(i) * t.stride];
        for (std::int64_t k = first; k * p < hi && k < s; ++k) {
            const std::int64_t from = std::max(lo, k * p) - lo, to = std::min(hi, (k + 1) * p) - lo;
            const int weight = scaled(to) - scaled(from);
            if (weight == 0 && n == 0) continue;  // a sliver rounded away at the start
            if (n == 0) t.first[i] = static_cast<int>(k);
            w[n++] = static_cast<std::uint16_t>(weight);
        }
        while (n > 1 && w[n - 1] == 0) --n;
        t.count[i] = n;
    }
    return t;
}

void ScaledFrame::resize(int client_width, int client_height)
{
    view_ = fit_viewport(client_width, client_height, view_.canvas_width, view_.canvas_height);
    client_.assign(static_cast<std::size_t>(view_.client_width) * view_.client_height, letterbox_colour);
    const Rect& p = view_.picture;
    if (!empty(p)) {
        across_ = make_taps(view_.canvas_width, p.right - p.left);
        down_ = make_taps(view_.canvas_height, p.bottom - p.top);
        acc_rb_.resize(static_cast<std::size_t>(p.right - p.left));
        acc_g_.resize(acc_rb_.size());
        render(p);
    }
}

std::vector<Rect> ScaledFrame::update(const std::uint32_t* pixels, int width, int height, const Rect* changed,
                                      int count)
{
    std::vector<Rect> out;
    if (width <= 0 || height <= 0) return out;
    const Rect whole{0, 0, width, height};
    if (width != view_.canvas_width || height != view_.canvas_height) {
        canvas_.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
        view_.canvas_width = width;
        view_.canvas_height = height;
        resize(view_.client_width, view_.client_height);
        out.push_back(Rect{0, 0, view_.client_width, view_.client_height});
        return out;
    }
    for (int i = 0; i < count; ++i) {
        const Rect c = intersect(changed[i], whole);
        if (empty(c)) continue;
        for (int y = c.top; y < c.bottom; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width;
            std::memcpy(&canvas_[row + c.left], pixels + row + c.left, sizeof(std::uint32_t) * (c.right - c.left));
        }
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
    const int cw = view_.canvas_width;
    const int x0 = r.left - p.left, x1 = r.right - p.left;
    const bool same_size = p.right - p.left == cw && p.bottom - p.top == view_.canvas_height;
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* out = &client_[static_cast<std::size_t>(y) * view_.client_width + r.left];
        const int dy = y - p.top;
        if (same_size) {
            std::memcpy(out, &canvas_[static_cast<std::size_t>(dy) * cw + x0], sizeof(std::uint32_t) * (x1 - x0));
            continue;
        }
        std::uint32_t* acc_rb = acc_rb_.data();
        std::uint32_t* acc_g = acc_g_.data();
        std::fill(acc_rb, acc_rb + (x1 - x0), 0u);
        std::fill(acc_g, acc_g + (x1 - x0), 0u);
        const std::uint16_t* wy = &down_.weights[static_cast<std::size_t>(dy) * down_.stride];
        for (int ty = 0; ty < down_.count[dy]; ++ty) {
            const std::uint32_t* src = &canvas_[static_cast<std::size_t>(down_.first[dy] + ty) * cw];
            for (int dx = x0; dx < x1; ++dx) {
                // Across first, rounded to a pixel, then weighed into the column sums.
                const std::uint16_t* wx = &across_.weights[static_cast<std::size_t>(dx) * across_.stride];
                const std::uint32_t* s = src + across_.first[dx];
                std::uint32_t rb = 0, g = 0;
                for (int tx = 0; tx < across_.count[dx]; ++tx) {
                    rb += (s[tx] & rb_mask) * wx[tx];
                    g += (s[tx] & g_mask) * wx[tx];
                }
                const std::uint32_t h = settle(rb, g);
                acc_rb[dx - x0] += (h & rb_mask) * wy[ty];
                acc_g[dx - x0] += (h & g_mask) * wy[ty];
            }
        }
        for (int i = 0; i < x1 - x0; ++i) out[i] = settle(acc_rb[i], acc_g[i]);
    }
}

}  // namespace plat
