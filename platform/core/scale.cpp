#include "scale.h"

#include <algorithm>
#include <cmath>

namespace plat {
namespace {

// One output sample as a weighted sum of input samples along one axis.
struct Tap {
    int first = 0;                // first input index
    std::vector<float> weights;   // weights of input first, first + 1, ...; they sum to 1
};

std::vector<Tap> taps(int in, int out)
{
    std::vector<Tap> result(static_cast<std::size_t>(out));
    const double ratio = static_cast<double>(in) / out;
    for (int i = 0; i < out; ++i) {
        Tap& t = result[static_cast<std::size_t>(i)];
        if (in == out) {
            t.first = i;
            t.weights = {1.0f};
        } else if (in > out) {
            // Area average: input interval [i * ratio, (i + 1) * ratio), partial pixels weighted
            // by the part they contribute.
            const double lo = i * ratio, hi = (i + 1) * ratio;
            const int first = static_cast<int>(std::floor(lo));
            const int last = std::min(in - 1, static_cast<int>(std::ceil(hi)) - 1);
            t.first = first;
            for (int k = first; k <= last; ++k) {
                const double cover = std::min<double>(hi, k + 1) - std::max<double>(lo, k);
                t.weights.push_back(static_cast<float>(std::max(0.0, cover) / ratio));
            }
        } else {
            // Bilinear, with pixel centres aligned and edges clamped.
            const double centre = (i + 0.5) * ratio - 0.5;
            const int left = static_cast<int>(std::floor(centre));
            const float frac = static_cast<float>(centre - left);
            if (left < 0) {
                t.first = 0;
                t.weights = {1.0f};
            } else if (left >= in - 1) {
                t.first = in - 1;
                t.weights = {1.0f};
            } else {
                t.first = left;
                t.weights = {1.0f - frac, frac};
            }
        }
    }
    return result;
}

std::uint32_t pack(float r, float g, float b)
{
    auto clamp = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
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

    // Horizontal pass into a float buffer (3 channels), then the vertical pass.
    const auto htaps = taps(source.width, width);
    const auto vtaps = taps(source.height, height);
    std::vector<float> mid(static_cast<std::size_t>(width) * source.height * 3);
    for (int y = 0; y < source.height; ++y) {
        const std::uint32_t* row = source.pixels.data() + static_cast<std::size_t>(y) * source.width;
        float* dst = mid.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const Tap& t = htaps[static_cast<std::size_t>(x)];
            float r = 0, g = 0, b = 0;
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const std::uint32_t p = row[t.first + static_cast<int>(k)];
                const float w = t.weights[k];
                r += w * static_cast<float>((p >> 16) & 0xFF);
                g += w * static_cast<float>((p >> 8) & 0xFF);
                b += w * static_cast<float>(p & 0xFF);
            }
            dst[x * 3] = r;
            dst[x * 3 + 1] = g;
            dst[x * 3 + 2] = b;
        }
    }
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const Tap& t = vtaps[static_cast<std::size_t>(y)];
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0;
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const float* src = mid.data() + (static_cast<std::size_t>(t.first) + k) * width * 3 + x * 3;
                const float w = t.weights[k];
                r += w * src[0];
                g += w * src[1];
                b += w * src[2];
            }
            dst[x] = pack(r, g, b);
        }
    }
    return out;
}

}  // namespace plat
