// Floating-point RGBA canvas with anti-aliased shape filling by signed distance.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "image.h"

namespace art {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;  // straight (not premultiplied), 0..1
};

inline Color rgb(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

inline Color mix(Color x, Color y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

struct Vec2 {
    float x = 0, y = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }

// Axis-aligned pixel box, half-open: [x0, x1) x [y0, y1).
struct Box {
    int x0, y0, x1, y1;
};

class Canvas {
public:
    Canvas(int width, int height, Color background = {0, 0, 0, 0});

    int width() const { return w_; }
    int height() const { return h_; }

    // Source-over of `c` with its alpha scaled by `coverage` (0..1).
    void blend(int x, int y, Color c, float coverage);
    // Straight colour at a pixel.
    Color at(int x, int y) const;
    void set(int x, int y, Color c);
    void fill(Color c);

    // Fills the shape described by a signed distance function (pixels, negative inside),
    // sampled at pixel centres and anti-aliased over one pixel.
    template <class Sdf>
    void fill_sdf(Box box, Color c, Sdf&& sdf)
    {
        clip(box);
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x) {
                const float d = sdf(Vec2{x + 0.5f, y + 0.5f});
                const float cov = std::clamp(0.5f - d, 0.0f, 1.0f);
                if (cov > 0) blend(x, y, c, cov);
            }
    }

    // Paints with a per-pixel colour from `shade(x, y)` (centre coordinates), blended by
    // the colour's alpha.
    template <class Shade>
    void paint(Box box, Shade&& shade)
    {
        clip(box);
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x) {
                const Color c = shade(x + 0.5f, y + 0.5f);
                if (c.a > 0) blend(x, y, c, 1.0f);
            }
    }

    Box bounds() const { return {0, 0, w_, h_}; }

    // Opaque RGB (alpha is dropped; callers fill an opaque background first).
    Image8 to_rgb() const;
    // RGBA with straight alpha.
    Image8 to_rgba() const;

private:
    void clip(Box& b) const
    {
        b.x0 = std::max(b.x0, 0);
        b.y0 = std::max(b.y0, 0);
        b.x1 = std::min(b.x1, w_);
        b.y1 = std::min(b.y1, h_);
    }

    int w_, h_;
    std::vector<float> px_;  // premultiplied RGBA
};

// Signed distance helpers (negative inside).
float sd_circle(Vec2 p, Vec2 centre, float radius);
float sd_round_box(Vec2 p, Vec2 centre, Vec2 half_size, float radius);
float dist_segment(Vec2 p, Vec2 a, Vec2 b);  // unsigned
float sd_polygon(Vec2 p, const std::vector<Vec2>& poly);
// Unsigned distance to an open polyline.
float dist_polyline(Vec2 p, const std::vector<Vec2>& pts);

// Box around a centre with a half extent, rounded outward, with a pixel of slack.
Box box_around(Vec2 centre, float half_w, float half_h);
Box box_of(const std::vector<Vec2>& pts, float pad);

}  // namespace art
