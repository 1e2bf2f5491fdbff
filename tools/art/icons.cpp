#include <array>
#include <numbers>

#include "pictures.h"
#include "random.h"
#include "text.h"

namespace art {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Subpixel sample offsets for the icons drawn per sample (4 x 4 grid).
constexpr int samples = 4;

}  // namespace

Image8 braid_icon(int size)
{
    const float s = static_cast<float>(size);
    Canvas c(size, size);
    const float inset = std::max(0.5f, s * 0.03f);
    const Vec2 mid{s / 2, s / 2};
    c.fill_sdf(c.bounds(), rgb(108, 160, 214), [&](Vec2 p) {
        return sd_round_box(p, mid, {s / 2 - inset, s / 2 - inset}, s * 0.2f);
    });
    const float rim = std::max(1.0f, s * 0.025f);
    c.fill_sdf(c.bounds(), rgb(196, 228, 250), [&](Vec2 p) {
        return sd_round_box(p, mid, {s / 2 - inset - rim, s / 2 - inset - rim}, s * 0.2f - rim);
    });

    // Three strands plaited downwards: strand k runs at x = A(y) sin(a) with
    // a = w (y - y0) + 2 pi k / 3 and lies at depth sin(2a), so that at every crossing the
    // strand coming from the middle goes over; the amplitude narrows towards the two ties.
    const float y0 = s * 0.17f, y1 = s * 0.83f;
    const float amp = s * 0.19f;
    const float omega = 2 * pi * 1.5f / (y1 - y0);
    const float half_w = std::max(0.9f, s * 0.062f);
    const float edge = std::max(0.6f, s * 0.02f);
    constexpr int steps = 240;
    struct Point {
        Vec2 p;
        float depth;
    };
    std::array<std::vector<Point>, 3> strands;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i <= steps; ++i) {
            const float y = y0 + (y1 - y0) * i / steps;
            const float u = (y - y0) / (y1 - y0);
            const float a = omega * (y - y0) + 2 * pi * k / 3;
            const float envelope = 0.35f + 0.65f * std::sin(pi * u);
            strands[static_cast<std::size_t>(k)].push_back(
                {{mid.x + amp * envelope * std::sin(a), y}, std::sin(2 * a)});
        }
    const float dy = (y1 - y0) / steps;

    const Color deep = rgb(128, 16, 24), body = rgb(208, 34, 40), shine = rgb(248, 118, 104);
    c.paint(c.bounds(), [&](float px, float py) {
        float r = 0, g = 0, b = 0, a = 0;
        for (int sy = 0; sy < samples; ++sy)
            for (int sx = 0; sx < samples; ++sx) {
                const Vec2 q{px - 0.5f + (sx + 0.5f) / samples, py - 0.5f + (sy + 0.5f) / samples};
                // Nearest point of each strand; only segments within a stroke width in y can
                // be nearer than the stroke is wide.
                const int lo = std::max(0, static_cast<int>((q.y - y0 - half_w) / dy) - 1);
                const int hi = std::min(steps, static_cast<int>((q.y - y0 + half_w) / dy) + 2);
                float best_depth = -2, best_d = 0;
                for (const auto& strand : strands) {
                    float d = 1e9f, depth = 0;
                    for (int i = lo + 1; i <= hi; ++i) {
                        const Point& p0 = strand[static_cast<std::size_t>(i - 1)];
                        const Point& p1 = strand[static_cast<std::size_t>(i)];
                        const float di = dist_segment(q, p0.p, p1.p);
                        if (di < d) {
                            d = di;
                            depth = p0.depth;
                        }
                    }
                    if (d < half_w && depth > best_depth) {
                        best_depth = depth;
                        best_d = d;
                    }
                }
                if (best_depth < -1.5f) continue;
                const float t = best_d / half_w;
                const Color col = best_d > half_w - edge ? deep : mix(shine, body, std::min(1.0f, t * 1.7f));
                r += col.r;
                g += col.g;
                b += col.b;
                a += 1;
            }
        if (a == 0) return Color{0, 0, 0, 0};
        return Color{r / a, g / a, b / a, a / (samples * samples)};
    });

    // Ties that hold the strands together at both ends, with short tufts beyond them.
    const float tie_w = amp * 0.35f + half_w * 1.6f, tie_h = std::max(1.0f, s * 0.035f);
    for (const float y : {y0, y1}) {
        const float dir = y == y0 ? -1.0f : 1.0f;
        for (int k = -1; k <= 1; ++k) {
            const Vec2 a{mid.x + k * half_w * 0.9f, y};
            const Vec2 b{mid.x + k * half_w * 1.5f, y + dir * s * 0.065f};
            c.fill_sdf(c.bounds(), body, [&](Vec2 p) { return dist_segment(p, a, b) - half_w * 0.55f; });
        }
        c.fill_sdf(c.bounds(), rgb(92, 12, 18), [&](Vec2 p) {
            return sd_round_box(p, {mid.x, y}, {tie_w, tie_h}, tie_h * 0.6f);
        });
    }
    return c.to_rgba();
}

namespace {

// A perfect labyrinth of n x n cells, carved from the top-left cell by a depth-first walk.
struct Maze {
    int n;
    std::vector<char> east;   // wall on the right of cell (r, c)
    std::vector<char> south;  // wall below cell (r, c)
};

Maze carve(int n, std::uint64_t seed)
{
    Maze m{n, std::vector<char>(static_cast<std::size_t>(n * n), 1),
           std::vector<char>(static_cast<std::size_t>(n * n), 1)};
    std::vector<char> seen(static_cast<std::size_t>(n * n), 0);
    std::vector<int> stack{0};
    seen[0] = 1;
    Rng rng(seed);
    while (!stack.empty()) {
        const int cell = stack.back();
        const int r = cell / n, col = cell % n;
        std::array<int, 4> next{};
        int count = 0;
        if (r > 0 && !seen[static_cast<std::size_t>(cell - n)])
            next[static_cast<std::size_t>(count++)] = cell - n;
        if (r < n - 1 && !seen[static_cast<std::size_t>(cell + n)])
            next[static_cast<std::size_t>(count++)] = cell + n;
        if (col > 0 && !seen[static_cast<std::size_t>(cell - 1)])
            next[static_cast<std::size_t>(count++)] = cell - 1;
        if (col < n - 1 && !seen[static_cast<std::size_t>(cell + 1)])
            next[static_cast<std::size_t>(count++)] = cell + 1;
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        const int to = next[static_cast<std::size_t>(rng.below(count))];
        const int lo = std::min(cell, to);
        if (std::abs(to - cell) == 1)
            m.east[static_cast<std::size_t>(lo)] = 0;
        else
            m.south[static_cast<std::size_t>(lo)] = 0;
        seen[static_cast<std::size_t>(to)] = 1;
        stack.push_back(to);
    }
    return m;
}

struct MazeLayout {
    int cells, line, margin;
};

MazeLayout maze_layout(int size)
{
    switch (size) {
    case 16: return {4, 1, 1};
    case 24: return {5, 1, 1};
    case 32: return {5, 2, 2};
    case 48: return {6, 3, 3};
    case 64: return {7, 3, 4};
    case 72: return {7, 4, 4};
    case 96: return {8, 5, 5};
    case 128: return {9, 6, 6};
    default: return {10, std::max(1, size * 12 / 256), std::max(1, size * 12 / 256)};
    }
}

}  // namespace

Image8 labyrinth_icon(int size)
{
    const float s = static_cast<float>(size);
    Canvas c(size, size);
    const MazeLayout lay = maze_layout(size);
    const int n = lay.cells, t = lay.line;
    const int cell = (size - 2 * lay.margin - t) / n;
    const int extent = n * cell + t;
    const int o = (size - extent) / 2;
    const Color paper = rgb(255, 250, 238), blue = rgb(22, 44, 110), orange = rgb(244, 132, 20);

    c.fill_sdf(c.bounds(), paper, [&](Vec2 p) {
        return sd_round_box(p, {s / 2, s / 2}, {s / 2, s / 2}, s * 0.1f);
    });
    // Walls are whole-pixel rectangles so that they stay crisp at every size.
    const auto bar = [&](int x0, int y0, int x1, int y1, Color col) {
        for (int y = std::max(0, y0); y < std::min(size, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(size, x1); ++x)
                c.set(x, y, col);
    };
    const Maze m = carve(n, 0x51u + static_cast<std::uint64_t>(n));
    for (int r = 0; r < n; ++r)
        for (int col = 0; col < n; ++col) {
            const int x = o + col * cell, y = o + r * cell;
            if (col < n - 1 && m.east[static_cast<std::size_t>(r * n + col)])
                bar(x + cell, y, x + cell + t, y + cell + t, orange);
            if (r < n - 1 && m.south[static_cast<std::size_t>(r * n + col)])
                bar(x, y + cell, x + cell + t, y + cell + t, orange);
        }
    // Frame in dark blue, open at the entrance (left of the top-left cell) and the exit
    // (right of the bottom-right cell).
    bar(o, o, o + extent, o + t, blue);
    bar(o, o + extent - t, o + extent, o + extent, blue);
    bar(o, o + cell + t, o + t, o + extent, blue);
    bar(o + extent - t, o, o + extent, o + extent - cell, blue);
    return c.to_rgba();
}

Image8 maskable_icon(int size)
{
    // The whole square is paper: a launcher cuts its own shape out of it and keeps at least the
    // centre circle of 80 % of the side. The labyrinth icon, 60 % of the side, has its corners
    // inside that circle.
    const int inner = size * 3 / 5;
    const Image8 icon = labyrinth_icon(inner);
    Image8 img{size, size, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 3)};
    const int o = (size - inner) / 2;
    const float paper[3] = {255, 250, 238};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool in = x >= o && y >= o && x < o + inner && y < o + inner;
            const std::uint8_t* p =
                in ? &icon.pixels[(static_cast<std::size_t>(y - o) * inner + (x - o)) * 4] : nullptr;
            const float a = p ? p[3] / 255.0f : 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float v = p ? p[k] * a + paper[k] * (1 - a) : paper[k];
                img.pixels[(static_cast<std::size_t>(y) * size + x) * 3 + k] =
                    static_cast<std::uint8_t>(std::lround(v));
            }
        }
    return img;
}

Image8 setup_icon(Fonts& fonts, int size)
{
    const float s = static_cast<float>(size);
    Canvas c(size, size);
    const Color box_dark = rgb(20, 66, 150), box = rgb(40, 104, 206), lid = rgb(84, 150, 236);

    // The box: front face and a slightly wider lid.
    c.fill_sdf(c.bounds(), box_dark, [&](Vec2 p) {
        return sd_round_box(p, {s * 0.5f, s * 0.735f}, {s * 0.4f, s * 0.235f}, s * 0.06f);
    });
    c.fill_sdf(c.bounds(), box, [&](Vec2 p) {
        return sd_round_box(p, {s * 0.5f, s * 0.735f},
                            {s * 0.4f - std::max(1.0f, s * 0.02f), s * 0.235f - std::max(1.0f, s * 0.02f)},
                            s * 0.05f);
    });
    c.fill_sdf(c.bounds(), box_dark, [&](Vec2 p) {
        return sd_round_box(p, {s * 0.5f, s * 0.5f}, {s * 0.46f, s * 0.07f}, s * 0.04f);
    });
    c.fill_sdf(c.bounds(), lid, [&](Vec2 p) {
        const float e = std::max(1.0f, s * 0.02f);
        return sd_round_box(p, {s * 0.5f, s * 0.5f}, {s * 0.46f - e, s * 0.07f - e}, s * 0.03f);
    });

    // The label, where the icon is large enough for it to be read.
    if (size >= 48) {
        const std::u32string label = U"Setup";
        int px = static_cast<int>(s * 0.3f);
        while (px > 6 && text_width({&fonts.latin_bold, px}, label) > s * 0.7f)
            --px;
        const Font f{&fonts.latin_bold, px};
        draw_text_centred(c, f, label, s * 0.5f, static_cast<int>(std::lround(s * 0.735f + px * 0.36f)),
                          rgb(255, 255, 255));
    }

    // The green arrow pointing down onto the lid.
    const std::vector<Vec2> arrow{{s * 0.39f, s * 0.03f}, {s * 0.61f, s * 0.03f}, {s * 0.61f, s * 0.27f},
                                  {s * 0.8f, s * 0.27f},  {s * 0.5f, s * 0.57f},  {s * 0.2f, s * 0.27f},
                                  {s * 0.39f, s * 0.27f}};
    const float outline = std::max(0.8f, s * 0.025f);
    c.fill_sdf(c.bounds(), rgb(20, 110, 40), [&](Vec2 p) { return sd_polygon(p, arrow) - outline; });
    c.fill_sdf(c.bounds(), rgb(58, 190, 80), [&](Vec2 p) { return sd_polygon(p, arrow); });
    return c.to_rgba();
}

}  // namespace art
