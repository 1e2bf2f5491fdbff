/*
 * Keeps an image as premultiplied float RGBA, four floats per pixel, row after row. Straight
 * colours are multiplied by alpha on the way in and divided by it again when read back straight.
 * The free functions supply distances and pixel boxes; the header's fill_sdf turns a distance into
 * coverage and hands it to blend. blend ignores pixels outside the canvas, while at and set index
 * directly, so their callers must stay in range.
 */
#include "canvas.h"

namespace art {

Canvas::Canvas(int width, int height, Color background)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height * 4)
{
    fill(background);
}

void Canvas::fill(Color c)
{
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = c.r * c.a;
        px_[i + 1] = c.g * c.a;
        px_[i + 2] = c.b * c.a;
        px_[i + 3] = c.a;
    }
}

void Canvas::blend(int x, int y, Color c, float coverage)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    // Source-over on premultiplied values: alpha 0.5 at coverage 0.5 gives a = 0.25, so 0.75 of
    // the old pixel remains.
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

Color Canvas::at(int x, int y) const
{
    const float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    // Zero alpha holds no recoverable colour, and dividing by it would yield NaN or infinity.
    if (p[3] <= 0) return {0, 0, 0, 0};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

void Canvas::set(int x, int y, Color c)
{
    float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    p[0] = c.r * c.a;
    p[1] = c.g * c.a;
    p[2] = c.b * c.a;
    p[3] = c.a;
}

namespace {

std::uint8_t to_byte(float v)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Image8 Canvas::to_rgb() const
{
    Image8 img{w_, h_, 3, {}};
    img.pixels.reserve(static_cast<std::size_t>(w_) * h_ * 3);
    // Channels go out still premultiplied, so white at alpha 0.5 becomes 128 grey, as if laid over
    // black.
    for (std::size_t i = 0; i < px_.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            img.pixels.push_back(to_byte(px_[i + k]));
    return img;
}

Image8 Canvas::to_rgba() const
{
    Image8 img{w_, h_, 4, {}};
    img.pixels.reserve(static_cast<std::size_t>(w_) * h_ * 4);
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        const float a = px_[i + 3];
        const std::uint8_t ab = to_byte(a);
        // Testing the rounded byte rather than the float avoids division by zero and writes black
        // where alpha rounds to nothing.
        for (int k = 0; k < 3; ++k)
            img.pixels.push_back(ab == 0 ? 0 : to_byte(px_[i + k] / a));
        img.pixels.push_back(ab);
    }
    return img;
}

float sd_circle(Vec2 p, Vec2 centre, float radius) { return length(p - centre) - radius; }

float sd_round_box(Vec2 p, Vec2 centre, Vec2 half_size, float radius)
{
    // abs folds the point into one quadrant, and the box shrinks by radius, which the return
    // subtracts again. With half size 10, radius 2 and a point 12 right of centre, q is (4, -8)
    // and the result 4 - 2 = 2.
    const Vec2 q{std::abs(p.x - centre.x) - half_size.x + radius,
                 std::abs(p.y - centre.y) - half_size.y + radius};
    const Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float dist_segment(Vec2 p, Vec2 a, Vec2 b)
{
    const Vec2 pa = p - a, ba = b - a;
    const float len2 = dot(ba, ba);
    // A zero-length segment takes h = 0, giving the distance to a.
    const float h = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
    return length(pa - ba * h);
}

float sd_polygon(Vec2 p, const std::vector<Vec2>& v)
{
    float d = dot(p - v[0], p - v[0]);
    float s = 1.0f;
    // j trails i and starts at the last vertex, so the closing edge is included. d stays squared
    // until the return.
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const Vec2 e = v[j] - v[i], w = p - v[i];
        const float h = std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
        const Vec2 b = w - e * h;
        d = std::min(d, dot(b, b));
        const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        // Each edge crossed at the height of p flips the sign, so an odd count means inside,
        // whichever way the vertices wind.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

float dist_polyline(Vec2 p, const std::vector<Vec2>& pts)
{
    float d = length(p - pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i)
        d = std::min(d, dist_segment(p, pts[i - 1], pts[i]));
    return d;
}

Box box_around(Vec2 c, float hw, float hh)
{
    // The upper bounds are exclusive, hence 2 rather than 1: centre 5 with half extent 2 gives 2
    // to 9, covering pixels 2 to 8.
    return {static_cast<int>(std::floor(c.x - hw)) - 1, static_cast<int>(std::floor(c.y - hh)) - 1,
            static_cast<int>(std::ceil(c.x + hw)) + 2, static_cast<int>(std::ceil(c.y + hh)) + 2};
}

Box box_of(const std::vector<Vec2>& pts, float pad)
{
    // Needs at least one point.
    float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const Vec2& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {static_cast<int>(std::floor(x0 - pad)) - 1, static_cast<int>(std::floor(y0 - pad)) - 1,
            static_cast<int>(std::ceil(x1 + pad)) + 2, static_cast<int>(std::ceil(y1 + pad)) + 2};
}

}  // namespace art
