#include "scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {
namespace {

// Every output sample along one axis as a weighted sum of `count` consecutive input samples
// (padded with zero weights), stored flat for speed.
struct Taps {
    int count = 1;
    std::vector<int> first;      // first input index per output index
    std::vector<float> weights;  // count weights per output index; they sum to 1
};

Taps make_taps(int in, int out)
{
    Taps t;
    const double ratio = static_cast<double>(in) / out;
    t.count = std::min(in, in > out ? static_cast<int>(std::ceil(ratio)) + 1 : 2);
    t.first.resize(static_cast<std::size_t>(out));
    t.weights.assign(static_cast<std::size_t>(out) * t.count, 0.0f);
    for (int i = 0; i < out; ++i) {
        float* w = &t.weights[static_cast<std::size_t>(i) * t.count];
        if (in > out) {
            // Area average: the input interval [i * ratio, (i + 1) * ratio), with partly covered
            // pixels weighted by the part they contribute.
            const double lo = i * ratio, hi = (i + 1) * ratio;
            const int first = std::min(static_cast<int>(std::floor(lo)), in - 1);
            const int last = std::min(in - 1, static_cast<int>(std::ceil(hi)) - 1);
            t.first[i] = first;
            for (int k = first; k <= last && k - first < t.count; ++k) {
                const double cover = std::min<double>(hi, k + 1) - std::max<double>(lo, k);
                w[k - first] = static_cast<float>(std::max(0.0, cover) / ratio);
            }
        } else {
            // Bilinear, pixel centres aligned, edges clamped.
            const double centre = (i + 0.5) * ratio - 0.5;
            const int left = static_cast<int>(std::floor(centre));
            const float frac = static_cast<float>(centre - left);
            if (left < 0) {
                t.first[i] = 0;
                w[0] = 1.0f;
            } else if (left >= in - 1) {
                t.first[i] = in - 1;
                w[0] = 1.0f;
            } else {
                t.first[i] = left;
                w[0] = 1.0f - frac;
                w[1] = frac;
            }
        }
        // Keep every tap inside the input: shift a window that would run past the end.
        const int overrun = t.first[i] + t.count - in;
        if (overrun > 0) {
            std::copy_backward(w, w + t.count - overrun, w + t.count);
            std::fill(w, w + overrun, 0.0f);
            t.first[i] -= overrun;
        }
    }
    return t;
}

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

// Unpacks four pixels at once.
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

// Packs four pixels at once, stored to dst[0..3].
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

void pack4(const Pixel* v, std::uint32_t* dst)
{
    for (int k = 0; k < 4; ++k) dst[k] = pack(v[k]);
}

void unpack4(const std::uint32_t* in, Pixel* out)
{
    for (int k = 0; k < 4; ++k) out[k] = unpack(in[k]);
}

#endif

// Packs a row of w pixels.
void pack_row(const Pixel* row, std::uint32_t* dst, std::size_t w)
{
    std::size_t x = 0;
    for (; x + 4 <= w; x += 4) pack4(row + x, dst + x);
    for (; x < w; ++x) dst[x] = pack(row[x]);
}

// One row through the taps: out[i] = sum of weights x in[first[i] + k]. `weights` are the
// taps' weights, each in all four lanes.
void filter_row(const Taps& t, const Pixel* weights, const Pixel* in, Pixel* out, int count_out)
{
    if (t.count == 2) {
        for (int i = 0; i < count_out; ++i) {
            const Pixel* w = weights + static_cast<std::size_t>(i) * 2;
            const Pixel* src = in + t.first[i];
            out[i] = w[0] * src[0] + w[1] * src[1];
        }
        return;
    }
    for (int i = 0; i < count_out; ++i) {
        const Pixel* w = weights + static_cast<std::size_t>(i) * t.count;
        const Pixel* src = in + t.first[i];
        Pixel sum{};
        for (int k = 0; k < t.count; ++k) sum += w[k] * src[k];
        out[i] = sum;
    }
}

// The same for a shrinking axis, reading the packed pixels: each is read about once, so it is
// unpacked where it is used.
void shrink_row(const Taps& t, const Pixel* weights, const std::uint32_t* in, Pixel* out, int count_out)
{
    for (int i = 0; i < count_out; ++i) {
        const Pixel* w = weights + static_cast<std::size_t>(i) * t.count;
        const std::uint32_t* src = in + t.first[i];
        Pixel sum{};
        for (int k = 0; k < t.count; ++k) sum += w[k] * unpack(src[k]);
        out[i] = sum;
    }
}

// The horizontally filtered source rows that the vertical pass reads. Output rows need source
// rows in non-decreasing order and never more than `count` at once, so a ring of `count` rows
// filters each source row at most once and never holds the whole intermediate picture.
class RowRing {
public:
    RowRing(const Picture& source, const Taps& h, int width, int count)
        : source_(source), h_(h), width_(static_cast<std::size_t>(width)),
          rows_(static_cast<std::size_t>(count) * width_), row_of_(static_cast<std::size_t>(count), -1),
          unpacked_(static_cast<std::size_t>(source.width)), weights_(h.weights.size())
    {
        for (std::size_t k = 0; k < weights_.size(); ++k) weights_[k] = Pixel{} + h.weights[k];
    }

    // The filtered row y: `width` pixels.
    const Pixel* row(int y)
    {
        const std::size_t slot = static_cast<std::size_t>(y) % row_of_.size();
        Pixel* filtered = &rows_[slot * width_];
        if (row_of_[slot] == y) return filtered;
        const std::uint32_t* in = source_.pixels.data() + static_cast<std::size_t>(y) * source_.width;
        if (h_.count > 2) {
            shrink_row(h_, weights_.data(), in, filtered, static_cast<int>(width_));
        } else {
            std::size_t x = 0;
            for (; x + 4 <= unpacked_.size(); x += 4) unpack4(in + x, &unpacked_[x]);
            for (; x < unpacked_.size(); ++x) unpacked_[x] = unpack(in[x]);
            filter_row(h_, weights_.data(), unpacked_.data(), filtered, static_cast<int>(width_));
        }
        row_of_[slot] = y;
        return filtered;
    }

private:
    const Picture& source_;
    const Taps& h_;
    std::size_t width_;
    std::vector<Pixel> rows_;
    std::vector<int> row_of_;  // source row held by each slot, -1 for none
    std::vector<Pixel> unpacked_;
    std::vector<Pixel> weights_;  // h's weights, each in all four lanes
};

}  // namespace

void scale_into(const Picture& source, int width, int height, std::uint32_t* out)
{
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    if (width == source.width && height == source.height) {
        std::copy(source.pixels.begin(), source.pixels.end(), out);
        return;
    }

    // Separable: each source row is filtered horizontally, then every output row sums the
    // filtered rows its vertical taps name, first tap first.
    const Taps h = make_taps(source.width, width);
    const Taps v = make_taps(source.height, height);
    RowRing ring(source, h, width, v.count);
    std::vector<Pixel> acc(w);
    std::vector<std::pair<float, const Pixel*>> taps;
    taps.reserve(static_cast<std::size_t>(v.count));
    for (int y = 0; y < height; ++y) {
        const float* weights = &v.weights[static_cast<std::size_t>(y) * v.count];
        taps.clear();
        for (int k = 0; k < v.count; ++k)
            if (weights[k] != 0.0f) taps.emplace_back(weights[k], ring.row(v.first[y] + k));
        std::uint32_t* dst = out + static_cast<std::size_t>(y) * w;
        if (taps.empty()) {
            std::fill(dst, dst + w, 0u);
            continue;
        }
        // Sums start from the first product: every term is non-negative, so this equals adding
        // it to zero.
        if (taps.size() == 2) {  // bilinear: no intermediate sums
            const auto [w0, a] = taps[0];
            const auto [w1, b] = taps[1];
            std::size_t x = 0;
            for (; x + 4 <= w; x += 4) {
                const Pixel four[4] = {w0 * a[x] + w1 * b[x], w0 * a[x + 1] + w1 * b[x + 1],
                                       w0 * a[x + 2] + w1 * b[x + 2], w0 * a[x + 3] + w1 * b[x + 3]};
                pack4(four, dst + x);
            }
            for (; x < w; ++x) dst[x] = pack(w0 * a[x] + w1 * b[x]);
            continue;
        }
        const auto [w0, a] = taps[0];
        for (std::size_t x = 0; x < w; ++x) acc[x] = w0 * a[x];
        for (std::size_t k = 1; k < taps.size(); ++k) {
            const auto [wk, src] = taps[k];
            for (std::size_t x = 0; x < w; ++x) acc[x] += wk * src[x];
        }
        pack_row(acc.data(), dst, w);
    }
}

Picture scale(const Picture& source, int width, int height)
{
    Picture out;
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    scale_into(source, width, height, out.pixels.data());
    return out;
}

}  // namespace plat
