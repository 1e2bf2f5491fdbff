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
    t.count = in > out ? static_cast<int>(std::ceil(ratio)) + 1 : 2;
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
    if (v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint32_t>(v + 0.5f);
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

    // Horizontal pass into a float buffer (3 channels per pixel), then the vertical pass.
    const Taps h = make_taps(source.width, width);
    const Taps v = make_taps(source.height, height);
    const std::size_t row_floats = static_cast<std::size_t>(width) * 3;
    std::vector<float> mid(row_floats * source.height);
    std::vector<float> unpacked(static_cast<std::size_t>(source.width) * 3);
    for (int y = 0; y < source.height; ++y) {
        const std::uint32_t* row = source.pixels.data() + static_cast<std::size_t>(y) * source.width;
        for (int x = 0; x < source.width; ++x) {
            unpacked[x * 3] = static_cast<float>(row[x] >> 16 & 0xFF);
            unpacked[x * 3 + 1] = static_cast<float>(row[x] >> 8 & 0xFF);
            unpacked[x * 3 + 2] = static_cast<float>(row[x] & 0xFF);
        }
        float* dst = mid.data() + static_cast<std::size_t>(y) * row_floats;
        for (int x = 0; x < width; ++x) {
            const float* w = &h.weights[static_cast<std::size_t>(x) * h.count];
            const float* src = &unpacked[static_cast<std::size_t>(h.first[x]) * 3];
            float r = 0, g = 0, b = 0;
            for (int k = 0; k < h.count; ++k) {
                r += w[k] * src[k * 3];
                g += w[k] * src[k * 3 + 1];
                b += w[k] * src[k * 3 + 2];
            }
            dst[x * 3] = r;
            dst[x * 3 + 1] = g;
            dst[x * 3 + 2] = b;
        }
    }

    out.pixels.resize(static_cast<std::size_t>(width) * height);
    std::vector<float> acc(row_floats);
    for (int y = 0; y < height; ++y) {
        const float* w = &v.weights[static_cast<std::size_t>(y) * v.count];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k < v.count; ++k) {
            if (w[k] == 0.0f) continue;
            const float* src = mid.data() + (static_cast<std::size_t>(v.first[y]) + k) * row_floats;
            for (std::size_t i = 0; i < row_floats; ++i) acc[i] += w[k] * src[i];
        }
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            dst[x] = (channel(acc[x * 3]) << 16) | (channel(acc[x * 3 + 1]) << 8) | channel(acc[x * 3 + 2]);
    }
    return out;
}

}  // namespace plat
