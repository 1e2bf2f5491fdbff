#include "resample.h"

#include "resample_sse2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {
namespace {

// The shared passes. Output rows [r.top, r.bottom) in order: the input rows each one needs
// (down.first, down.count) are filtered across into a ring of `ring_rows` rows of `row_width`
// samples (each input row once, as the rows needed only move forward), then `down_row` weighs
// the output row from them.
template <class Sample, class Weight, class Across, class Down>
void separable(const Taps<Weight>& down, int top, int bottom, std::vector<Sample>& ring,
               std::size_t row_width, Across across_row, Down down_row)
{
    const int ring_rows = std::max(down.stride, 1);
    ring.resize(static_cast<std::size_t>(ring_rows) * row_width);
    auto slot = [&](int input_row) {
        return &ring[static_cast<std::size_t>(input_row % ring_rows) * row_width];
    };
    std::vector<const Sample*> rows(static_cast<std::size_t>(ring_rows));
    int filtered = -1;  // input rows up to here are in the ring
    for (int y = top; y < bottom; ++y) {
        const int first = down.first[y], n = down.count[y];
        for (int row = std::max(filtered + 1, first); row < first + n; ++row)
            across_row(row, slot(row));
        filtered = std::max(filtered, first + n - 1);
        for (int k = 0; k < n; ++k)
            rows[k] = slot(first + k);
        down_row(y, rows.data(), n);
    }
}

// ---- box: weights in 1/256 ----

// Packed-channel arithmetic on 0x00RRGGBB: red and blue travel together in one word, green in
// another, so one multiply weighs two channels at once.
constexpr std::uint32_t rb_mask = 0xFF00FF, g_mask = 0x00FF00;

std::uint32_t settle(std::uint32_t rb, std::uint32_t g)
{
    return (((rb + 0x800080) >> 8) & rb_mask) | (((g + 0x8000) >> 8) & g_mask);
}

void box_across(const Taps<std::uint16_t>& t, const BoxResampler::Lanes& lanes, const std::uint32_t* src,
                int from, int to, std::uint32_t* out)
{
    int x = from;
#ifdef QIRN_RESAMPLE_SSE2
    x = sse2::box_across(t, lanes, src, from, to, out);
#else
    (void)lanes;
#endif
    for (; x < to; ++x) {
        const std::uint16_t* w = t.of(x);
        const std::uint32_t* s = src + t.first[x];
        std::uint32_t rb = 0, g = 0;
        for (int k = 0; k < t.count[x]; ++k) {
            rb += (s[k] & rb_mask) * w[k];
            g += (s[k] & g_mask) * w[k];
        }
        out[x - from] = settle(rb, g);
    }
}

void box_down(const std::uint32_t* const* rows, const std::uint16_t* w, int n, int x0, int x1, int from,
              std::uint32_t* out)
{
    if (w[n - 1] == 256) {  // one input row makes the output row (most rows when enlarging)
        std::memcpy(out + x0, rows[n - 1] + (x0 - from), sizeof(std::uint32_t) * (x1 - x0));
        return;
    }
    int x = x0;
#ifdef QIRN_RESAMPLE_SSE2
    x = sse2::box_down(rows, w, n, x0, x1, from, out);
#endif
    for (; x < x1; ++x) {
        std::uint32_t rb = 0, g = 0;
        for (int k = 0; k < n; ++k) {
            const std::uint32_t h = rows[k][x - from];
            rb += (h & rb_mask) * w[k];
            g += (h & g_mask) * w[k];
        }
        out[x] = settle(rb, g);
    }
}

// ---- picture: float weights ----

// A pixel as four floats, one per byte of 0x00RRGGBB in memory order (blue, green, red and the
// unused top byte), so that one weight applies to the whole pixel at once; every lane gets
// exactly the sums a channel-by-channel filter forms.
using Pixel = float __attribute__((vector_size(16)));
using Lanes = std::int32_t __attribute__((vector_size(16)));
using Bytes = std::uint8_t __attribute__((vector_size(4)));
static_assert(sizeof(Bytes) == sizeof(std::uint32_t));

#if defined(__SSE2__)

Pixel unpack(std::uint32_t rgb)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(rgb));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// Rounds each channel to 0..255 and packs the channels back into the bytes they came from; the
// unused top byte stays 0.
std::uint32_t pack(Pixel v)
{
    const __m128 clamped = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(0.5f)));
    const __m128i words = _mm_packs_epi32(rounded, rounded);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) & 0xFFFFFF;
}

void unpack4(const std::uint32_t* in, Pixel* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    out[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero));
    out[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero));
    out[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero));
    out[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero));
}

void pack4(const Pixel* v, std::uint32_t* dst)
{
    __m128i rounded[4];
    for (int k = 0; k < 4; ++k) {
        const __m128 clamped = _mm_min_ps(_mm_max_ps(v[k], _mm_setzero_ps()), _mm_set1_ps(255.0f));
        rounded[k] = _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(0.5f)));
    }
    const __m128i bytes =
        _mm_packus_epi16(_mm_packs_epi32(rounded[0], rounded[1]), _mm_packs_epi32(rounded[2], rounded[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_and_si128(bytes, _mm_set1_epi32(0xFFFFFF)));
}

#else

Pixel unpack(std::uint32_t rgb)
{
    Bytes b;
    std::memcpy(&b, &rgb, sizeof b);
    return __builtin_convertvector(__builtin_convertvector(b, Lanes), Pixel);
}

std::uint32_t pack(Pixel v)
{
    v = 0.0f > v ? Pixel{} : v;
    v = v > 255.0f ? Pixel{} + 255.0f : v;
    const Bytes b = __builtin_convertvector(__builtin_convertvector(v + 0.5f, Lanes), Bytes);
    std::uint32_t rgb;
    std::memcpy(&rgb, &b, sizeof rgb);
    return rgb & 0xFFFFFF;
}

void unpack4(const std::uint32_t* in, Pixel* out)
{
    for (int k = 0; k < 4; ++k)
        out[k] = unpack(in[k]);
}

void pack4(const Pixel* v, std::uint32_t* dst)
{
    for (int k = 0; k < 4; ++k)
        dst[k] = pack(v[k]);
}

#endif

// One input row across. A shrinking axis reads each packed pixel about once, so it unpacks them
// where they are used; otherwise the row is unpacked first. `weights` are the taps' weights,
// each in all four lanes.
void picture_across(const Taps<float>& t, const Pixel* weights, const std::uint32_t* in, int in_width,
                    std::vector<Pixel>& unpacked, Pixel* out)
{
    const int n = t.size(), stride = t.stride;
    if (stride > 2) {
        for (int i = 0; i < n; ++i) {
            const Pixel* w = weights + static_cast<std::size_t>(i) * stride;
            const std::uint32_t* src = in + t.first[i];
            Pixel sum{};
            for (int k = 0; k < stride; ++k)
                sum += w[k] * unpack(src[k]);
            out[i] = sum;
        }
        return;
    }
    unpacked.resize(static_cast<std::size_t>(in_width));
    int x = 0;
    for (; x + 4 <= in_width; x += 4)
        unpack4(in + x, &unpacked[x]);
    for (; x < in_width; ++x)
        unpacked[x] = unpack(in[x]);
    for (int i = 0; i < n; ++i) {
        const Pixel* w = weights + static_cast<std::size_t>(i) * stride;
        const Pixel* src = unpacked.data() + t.first[i];
        if (stride == 2) {
            out[i] = w[0] * src[0] + w[1] * src[1];
        } else {
            out[i] = w[0] * src[0];
        }
    }
}

// One output row down from the rows with weight, first tap first. Every term is non-negative, so
// starting from the first product equals adding it to zero.
void picture_down(const float* w, const Pixel* const* rows, int n, std::vector<Pixel>& acc,
                  std::uint32_t* dst, std::size_t width)
{
    const Pixel* a = nullptr;
    const Pixel* b = nullptr;
    float w0 = 0, w1 = 0;
    int used = 0;
    for (int k = 0; k < n && used < 3; ++k) {
        if (w[k] == 0.0f) continue;
        if (used == 0)
            a = rows[k], w0 = w[k];
        else if (used == 1)
            b = rows[k], w1 = w[k];
        ++used;
    }
    if (used == 0) {
        std::fill(dst, dst + width, 0u);
        return;
    }
    if (used == 2) {  // bilinear: no intermediate sums
        std::size_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const Pixel four[4] = {w0 * a[x] + w1 * b[x], w0 * a[x + 1] + w1 * b[x + 1],
                                   w0 * a[x + 2] + w1 * b[x + 2], w0 * a[x + 3] + w1 * b[x + 3]};
            pack4(four, dst + x);
        }
        for (; x < width; ++x)
            dst[x] = pack(w0 * a[x] + w1 * b[x]);
        return;
    }
    acc.resize(width);
    bool started = false;
    for (int k = 0; k < n; ++k) {
        if (w[k] == 0.0f) continue;
        const float wk = w[k];
        const Pixel* src = rows[k];
        if (!started) {
            for (std::size_t x = 0; x < width; ++x)
                acc[x] = wk * src[x];
            started = true;
        } else {
            for (std::size_t x = 0; x < width; ++x)
                acc[x] += wk * src[x];
        }
    }
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4)
        pack4(&acc[x], dst + x);
    for (; x < width; ++x)
        dst[x] = pack(acc[x]);
}

// Moves the taps of output index i back where `stride` reads would pass the input's end.
template <class Weight>
void keep_inside(Taps<Weight>& t, int i, int in)
{
    Weight* w = &t.weights[static_cast<std::size_t>(i) * t.stride];
    const int shift = std::max(0, t.first[i] + t.stride - in);
    if (shift == 0) return;
    std::copy_backward(w, w + t.count[i], w + t.count[i] + shift);
    std::fill(w, w + shift, Weight{});
    t.first[i] -= shift;
    t.count[i] += shift;
}

}  // namespace

Taps<std::uint16_t> box_taps(int in, int out)
{
    // Input sample k contributes the part of [k, k + 1) inside output i's interval; in units of
    // 1 / out input samples, output i covers [i * in, (i + 1) * in).
    Taps<std::uint16_t> t;
    t.stride = std::min(in / out + 2, in);
    const int padded = (out + 3) / 4 * 4;
    t.first.assign(static_cast<std::size_t>(padded), 0);
    t.count.assign(t.first.size(), 0);
    t.weights.assign(t.first.size() * t.stride, 0);
    const std::int64_t s = in, p = out;
    auto scaled = [&](std::int64_t part) { return static_cast<int>((part * 256 + s / 2) / s); };
    for (int i = 0; i < out; ++i) {
        const std::int64_t lo = i * s, hi = (i + 1) * s;
        int n = 0;
        std::uint16_t* w = &t.weights[static_cast<std::size_t>(i) * t.stride];
        for (std::int64_t k = lo / p; k * p < hi && k < s; ++k) {
            const std::int64_t from = std::max(lo, k * p) - lo, to = std::min(hi, (k + 1) * p) - lo;
            const int weight = scaled(to) - scaled(from);
            if (weight == 0 && n == 0) continue;  // a sliver rounded away at the start
            if (n == 0) t.first[i] = static_cast<int>(k);
            w[n++] = static_cast<std::uint16_t>(weight);
        }
        while (n > 1 && w[n - 1] == 0)
            --n;
        t.count[i] = n;
        keep_inside(t, i, in);
    }
    return t;
}

Taps<float> picture_taps(int in, int out)
{
    Taps<float> t;
    const double ratio = static_cast<double>(in) / out;
    t.stride = std::min(in, in > out ? static_cast<int>(std::ceil(ratio)) + 1 : 2);
    t.first.assign(static_cast<std::size_t>(out), 0);
    t.count.assign(t.first.size(), 0);
    t.weights.assign(static_cast<std::size_t>(out) * t.stride, 0.0f);
    for (int i = 0; i < out; ++i) {
        float* w = &t.weights[static_cast<std::size_t>(i) * t.stride];
        int n = 0;
        if (in > out) {
            // The input interval [i * ratio, (i + 1) * ratio), partly covered pixels weighted by
            // the part they contribute.
            const double lo = i * ratio, hi = (i + 1) * ratio;
            const int first = std::min(static_cast<int>(std::floor(lo)), in - 1);
            const int last = std::min(in - 1, static_cast<int>(std::ceil(hi)) - 1);
            t.first[i] = first;
            for (int k = first; k <= last && k - first < t.stride; ++k) {
                const double cover = std::min<double>(hi, k + 1) - std::max<double>(lo, k);
                w[k - first] = static_cast<float>(std::max(0.0, cover) / ratio);
                n = k - first + 1;
            }
        } else {
            const double centre = (i + 0.5) * ratio - 0.5;
            const int left = static_cast<int>(std::floor(centre));
            const float frac = static_cast<float>(centre - left);
            n = 1;
            if (left < 0) {
                w[0] = 1.0f;
            } else if (left >= in - 1) {
                t.first[i] = in - 1;
                w[0] = 1.0f;
            } else {
                t.first[i] = left;
                w[0] = 1.0f - frac;
                w[1] = frac;
                n = 2;
            }
        }
        t.count[i] = std::max(n, 1);
        keep_inside(t, i, in);
    }
    return t;
}

BoxResampler::BoxResampler(int in_width, int in_height, int out_width, int out_height)
    : in_width_(in_width),
      in_height_(in_height),
      out_width_(out_width),
      out_height_(out_height),
      across_(box_taps(in_width, out_width)),
      down_(box_taps(in_height, out_height))
{
    const Taps<std::uint16_t>& t = across_;
    const std::size_t groups = t.first.size() / 4;
    lanes_.pairs.assign(t.first.size() * 8, 0);
    for (std::size_t i = 0; i < t.first.size(); ++i)
        for (int k = 0; k < std::min(t.stride, 2); ++k)
            std::fill_n(&lanes_.pairs[i * 8 + k * 4], 4, t.of(i)[k]);
    lanes_.weights.assign(groups * t.stride * 16, 0);
    lanes_.taps.assign(groups, 0);
    for (std::size_t g = 0; g < groups; ++g)
        for (std::size_t j = 0; j < 4; ++j) {
            const int i = static_cast<int>(g * 4 + j);
            lanes_.taps[g] = std::max(lanes_.taps[g], t.count[i]);
            for (int k = 0; k < t.stride; ++k)
                std::fill_n(&lanes_.weights[(g * t.stride + k) * 16 + j * 4], 4, t.of(i)[k]);
        }
}

void BoxResampler::run(const std::uint32_t* in, Rect r, std::uint32_t* out, std::size_t out_stride)
{
    r = Rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, out_width_),
             std::min(r.bottom, out_height_)};
    if (r.left >= r.right || r.top >= r.bottom) return;
    const int x0 = r.left, x1 = r.right;
    if (in_width_ == out_width_ && in_height_ == out_height_) {  // scale 1: a copy
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(out + y * out_stride + x0, in + static_cast<std::size_t>(y) * in_width_ + x0,
                        sizeof(std::uint32_t) * (x1 - x0));
        return;
    }
    // Filtered columns start at a multiple of 4, as the four-pixel steps do.
    const int from = x0 & ~3, to = std::min((x1 + 3) & ~3, across_.size());
    separable(
        down_, r.top, r.bottom, ring_, static_cast<std::size_t>(across_.size() - from),
        [&](int row, std::uint32_t* filtered) {
            box_across(across_, lanes_, in + static_cast<std::size_t>(row) * in_width_, from, to, filtered);
        },
        [&](int y, const std::uint32_t* const* rows, int n) {
            box_down(rows, down_.of(y), n, x0, x1, from, out + y * out_stride);
        });
}

void resample_picture(const std::uint32_t* in, int in_width, int in_height, std::uint32_t* out, int out_width,
                      int out_height)
{
    resample_picture_rows(in, in_width, in_height, out, out_width, out_height, 0, out_height);
}

void resample_picture_rows(const std::uint32_t* in, int in_width, int in_height, std::uint32_t* out,
                           int out_width, int out_height, int top, int bottom)
{
    if (out_width <= 0 || out_height <= 0 || in_width <= 0 || in_height <= 0) return;
    top = std::max(top, 0);
    bottom = std::min(bottom, out_height);
    if (top >= bottom) return;
    const std::size_t w = static_cast<std::size_t>(out_width);
    if (out_width == in_width && out_height == in_height) {
        std::copy(in + w * top, in + w * bottom, out + w * top);
        return;
    }
    const Taps<float> across = picture_taps(in_width, out_width);
    const Taps<float> down = picture_taps(in_height, out_height);
    std::vector<Pixel> weights(across.weights.size());
    for (std::size_t k = 0; k < weights.size(); ++k)
        weights[k] = Pixel{} + across.weights[k];
    std::vector<Pixel> ring, unpacked, acc;
    separable(
        down, top, bottom, ring, w,
        [&](int row, Pixel* filtered) {
            picture_across(across, weights.data(), in + static_cast<std::size_t>(row) * in_width, in_width,
                           unpacked, filtered);
        },
        [&](int y, const Pixel* const* rows, int n) {
            picture_down(down.of(y), rows, n, acc, out + static_cast<std::size_t>(y) * w, w);
        });
}

}  // namespace plat
