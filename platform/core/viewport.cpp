#include "viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Four pixels per step where the processor has SSE2 (every 64-bit x86); the same sums in plain
// code elsewhere and for the last few pixels of a row.
#if defined(__SSE2__) || defined(_M_X64)
#define QIRN_VIEWPORT_SSE2 1
#include <emmintrin.h>
#endif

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

WindowSize window_size(int canvas_width, int canvas_height, int scale_num, int scale_den, int room_width,
                       int room_height)
{
    const std::int64_t num = std::max(scale_num, 0), den = std::max(scale_den, 1);
    const auto scaled = [&](int side) { return static_cast<int>((std::int64_t{side} * num * 2 + den) / (2 * den)); };
    const Viewport v = fit_viewport(std::min(room_width, scaled(canvas_width)),
                                    std::min(room_height, scaled(canvas_height)), canvas_width, canvas_height);
    WindowSize size;
    size.width = std::max(1, v.picture.right - v.picture.left);
    size.height = std::max(1, v.picture.bottom - v.picture.top);
    size.min_width = std::min(scaled(min_client_side), size.width);
    size.min_height = std::min(scaled(min_client_side), size.height);
    return size;
}

ScaledFrame::Taps ScaledFrame::make_taps(int canvas, int picture)
{
    // Client pixel i covers canvas [i * canvas / picture, (i + 1) * canvas / picture). Canvas
    // pixel k contributes the part of [k, k + 1) inside it; the weights are cumulative coverage
    // rounded to 1/256, so they always sum to exactly 256.
    Taps t;
    t.stride = std::min(canvas / picture + 2, canvas);
    const int groups = (picture + 3) / 4;
    t.first.assign(static_cast<std::size_t>(groups) * 4, 0);
    t.count.assign(t.first.size(), 0);
    t.weights.assign(t.first.size() * t.stride, 0);
    const std::int64_t s = canvas, p = picture;
    auto scaled = [&](std::int64_t part) { return static_cast<int>((part * 256 + s / 2) / s); };
    for (std::int64_t i = 0; i < p; ++i) {
        const std::int64_t lo = i * s, hi = (i + 1) * s;  // in units of 1 / picture canvas pixels
        int n = 0;
        std::uint16_t* w = &t.weights[static_cast<std::size_t>(i) * t.stride];
        for (std::int64_t k = lo / p; k * p < hi && k < s; ++k) {
            const std::int64_t from = std::max(lo, k * p) - lo, to = std::min(hi, (k + 1) * p) - lo;
            const int weight = scaled(to) - scaled(from);
            if (weight == 0 && n == 0) continue;  // a sliver rounded away at the start
            if (n == 0) t.first[i] = static_cast<int>(k);
            w[n++] = static_cast<std::uint16_t>(weight);
        }
        while (n > 1 && w[n - 1] == 0) --n;
        // Near the end, start earlier so that `stride` reads fit; the weights move along.
        const int shift = std::max(0, t.first[i] + t.stride - canvas);
        if (shift > 0) {
            std::copy_backward(w, w + n, w + n + shift);
            std::fill(w, w + shift, std::uint16_t{0});
            t.first[i] -= shift;
            n += shift;
        }
        t.count[i] = n;
    }
    // Four client indices' weights for one tap, each repeated for the four bytes of a pixel.
    t.pairs.assign(t.first.size() * 8, 0);
    for (std::size_t i = 0; i < t.first.size(); ++i)
        for (int k = 0; k < std::min(t.stride, 2); ++k)
            std::fill_n(&t.pairs[i * 8 + k * 4], 4, t.weights[i * t.stride + k]);
    t.lanes.assign(static_cast<std::size_t>(groups) * t.stride * 16, 0);
    t.lane_taps.assign(static_cast<std::size_t>(groups), 0);
    for (int g = 0; g < groups; ++g)
        for (int j = 0; j < 4; ++j) {
            const int i = g * 4 + j;
            t.lane_taps[g] = std::max(t.lane_taps[g], t.count[i]);
            for (int k = 0; k < t.stride; ++k)
                std::fill_n(&t.lanes[(static_cast<std::size_t>(g) * t.stride + k) * 16 + j * 4], 4,
                            t.weights[static_cast<std::size_t>(i) * t.stride + k]);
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
        rows_.resize(static_cast<std::size_t>(down_.stride) * across_.first.size());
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

// Filters canvas row `canvas_row` across into client columns [from, to) of the picture (`from`
// a multiple of 4), written to out[0, to - from). Each result is rounded to a pixel.
void ScaledFrame::filter_across(int canvas_row, int from, int to, std::uint32_t* out) const
{
    const std::uint32_t* src = &canvas_[static_cast<std::size_t>(canvas_row) * view_.canvas_width];
    const int stride = across_.stride;
    int x = from;
#ifdef QIRN_VIEWPORT_SSE2
    // Four client pixels at a time, one tap after another: the four canvas pixels of a tap are
    // widened to 16-bit channels and weighed; a channel's sum is at most 255 * 256.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    for (; x + 4 <= to; x += 4) {
        const int* first = &across_.first[static_cast<std::size_t>(x)];
        if (across_.lane_taps[x / 4] <= 2 && stride >= 2) {
            // Two taps at most: one 8-byte load brings both of a client pixel's canvas pixels.
            const std::uint16_t* pw = &across_.pairs[static_cast<std::size_t>(x) * 8];
            auto weighed = [&](int j) {
                const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + first[j]));
                return _mm_mullo_epi16(_mm_unpacklo_epi8(two, zero),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(pw + j * 8)));
            };
            const __m128i a = weighed(0), b = weighed(1), c = weighed(2), d = weighed(3);
            __m128i lo = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
            __m128i hi = _mm_add_epi16(_mm_unpacklo_epi64(c, d), _mm_unpackhi_epi64(c, d));
            lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 8);
            const __m128i packed = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0xFFFFFF));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (x - from)), packed);
            continue;
        }
        const std::uint16_t* lanes = &across_.lanes[static_cast<std::size_t>(x / 4) * stride * 16];
        __m128i lo = zero, hi = zero;
        for (int k = 0, n = across_.lane_taps[x / 4]; k < n; ++k, lanes += 16) {
            const __m128i v = _mm_setr_epi32(static_cast<int>(src[first[0] + k]), static_cast<int>(src[first[1] + k]),
                                             static_cast<int>(src[first[2] + k]), static_cast<int>(src[first[3] + k]));
            const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
            const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 8));
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), wlo));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), whi));
        }
        lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 8);
        const __m128i packed = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0xFFFFFF));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (x - from)), packed);
    }
#endif
    for (; x < to; ++x) {
        const std::uint16_t* w = &across_.weights[static_cast<std::size_t>(x) * stride];
        const std::uint32_t* s = src + across_.first[x];
        std::uint32_t rb = 0, g = 0;
        for (int k = 0; k < across_.count[x]; ++k) {
            rb += (s[k] & rb_mask) * w[k];
            g += (s[k] & g_mask) * w[k];
        }
        out[x - from] = settle(rb, g);
    }
}

// Redraws the client pixels of `r`, which lies inside the picture: each canvas row it needs is
// filtered across once (kept in a ring of `down_.stride` rows), then client rows are weighed
// down from those.
void ScaledFrame::render(Rect r)
{
    const Rect& p = view_.picture;
    r = intersect(r, p);
    if (empty(r)) return;
    const int cw = view_.canvas_width;
    const int x0 = r.left - p.left, x1 = r.right - p.left;
    if (p.right - p.left == cw && p.bottom - p.top == view_.canvas_height) {
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(&client_[static_cast<std::size_t>(y) * view_.client_width + r.left],
                        &canvas_[static_cast<std::size_t>(y - p.top) * cw + x0], sizeof(std::uint32_t) * (x1 - x0));
        return;
    }
    // Filtered columns start at a multiple of 4, as the four-pixel steps do.
    const int from = x0 & ~3, width = static_cast<int>(across_.first.size()) - from;
    const int to = std::min((x1 + 3) & ~3, static_cast<int>(across_.first.size()));
    const int ring = down_.stride;
    auto row = [&](int canvas_row) { return &rows_[static_cast<std::size_t>(canvas_row % ring) * width]; };
    int filtered = -1;  // canvas rows up to here are in the ring
    std::vector<const std::uint32_t*> taps(static_cast<std::size_t>(ring));  // the rows of one client row
    for (int y = r.top; y < r.bottom; ++y) {
        const int dy = y - p.top, top = down_.first[dy], n = down_.count[dy];
        for (int cy = std::max(filtered + 1, top); cy < top + n; ++cy) filter_across(cy, from, to, row(cy));
        filtered = std::max(filtered, top + n - 1);
        for (int k = 0; k < n; ++k) taps[k] = row(top + k);

        std::uint32_t* out = &client_[static_cast<std::size_t>(y) * view_.client_width + p.left];
        const std::uint16_t* wy = &down_.weights[static_cast<std::size_t>(dy) * down_.stride];
        if (wy[n - 1] == 256) {  // one canvas row makes the client row (most rows when enlarging)
            std::memcpy(out + x0, taps[n - 1] + (x0 - from), sizeof(std::uint32_t) * (x1 - x0));
            continue;
        }
        int x = x0;
#ifdef QIRN_VIEWPORT_SSE2
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
        for (; x + 4 <= x1; x += 4) {
            __m128i lo = zero, hi = zero;
            for (int k = 0; k < n; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[k] + (x - from)));
                const __m128i w = _mm_set1_epi16(static_cast<short>(wy[k]));
                lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), w));
                hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), w));
            }
            lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; x < x1; ++x) {
            std::uint32_t rb = 0, g = 0;
            for (int k = 0; k < n; ++k) {
                const std::uint32_t h = taps[k][x - from];
                rb += (h & rb_mask) * wy[k];
                g += (h & g_mask) * wy[k];
            }
            out[x] = settle(rb, g);
        }
    }
}

}  // namespace plat
