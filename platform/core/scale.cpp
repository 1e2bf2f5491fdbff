#include "scale.h"

#include <algorithm>
#include <cmath>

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

std::uint32_t channel(float v)
{
    return static_cast<std::uint32_t>(std::min(std::max(v, 0.0f), 255.0f) + 0.5f);
}

// One row of one channel through the taps: out[i] = sum of weights x in[first[i] + k].
void filter_row(const Taps& t, const float* in, float* out, int count_out)
{
    if (t.count == 2) {
        for (int i = 0; i < count_out; ++i) {
            const float* w = &t.weights[static_cast<std::size_t>(i) * 2];
            const float* src = in + t.first[i];
            out[i] = w[0] * src[0] + w[1] * src[1];
        }
        return;
    }
    for (int i = 0; i < count_out; ++i) {
        const float* w = &t.weights[static_cast<std::size_t>(i) * t.count];
        const float* src = in + t.first[i];
        float sum = 0;
        for (int k = 0; k < t.count; ++k) sum += w[k] * src[k];
        out[i] = sum;
    }
}

}  // namespace

Picture scale(const Picture& source, int width, int height)
{
    Picture out;
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return out;
    out.width = width;
    out.height = height;
    if (width == source.width && height == source.height) {
        out.pixels = source.pixels;
        return out;
    }

    // Channels are filtered as separate float planes: the horizontal pass into `mid` (three
    // planes of width x source height), then the vertical pass row by row.
    const Taps h = make_taps(source.width, width);
    const Taps v = make_taps(source.height, height);
    const std::size_t sw = static_cast<std::size_t>(source.width), w = static_cast<std::size_t>(width);
    const std::size_t plane = w * static_cast<std::size_t>(source.height);
    std::vector<float> mid(plane * 3);
    std::vector<float> unpacked(sw * 3);
    for (int y = 0; y < source.height; ++y) {
        const std::uint32_t* row = source.pixels.data() + static_cast<std::size_t>(y) * sw;
        for (std::size_t x = 0; x < sw; ++x) {
            unpacked[x] = static_cast<float>(row[x] >> 16 & 0xFF);
            unpacked[sw + x] = static_cast<float>(row[x] >> 8 & 0xFF);
            unpacked[2 * sw + x] = static_cast<float>(row[x] & 0xFF);
        }
        for (std::size_t c = 0; c < 3; ++c)
            filter_row(h, &unpacked[c * sw], &mid[c * plane + static_cast<std::size_t>(y) * w], width);
    }

    out.pixels.resize(w * static_cast<std::size_t>(height));
    std::vector<float> acc(w * 3);
    for (int y = 0; y < height; ++y) {
        const float* weights = &v.weights[static_cast<std::size_t>(y) * v.count];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k < v.count; ++k) {
            const float wk = weights[k];
            if (wk == 0.0f) continue;
            const std::size_t src_row = (static_cast<std::size_t>(v.first[y]) + k) * w;
            for (std::size_t c = 0; c < 3; ++c) {
                const float* src = &mid[c * plane + src_row];
                float* dst = &acc[c * w];
                for (std::size_t x = 0; x < w; ++x) dst[x] += wk * src[x];
            }
        }
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x)
            dst[x] = (channel(acc[x]) << 16) | (channel(acc[w + x]) << 8) | channel(acc[2 * w + x]);
    }
    return out;
}

}  // namespace plat
