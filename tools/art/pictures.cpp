#include "pictures.h"

#include <array>
#include <numbers>

#include "random.h"
#include "text.h"

namespace art {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

const Color white = rgb(255, 255, 255);

// A stroke whose half-width runs linearly from r0 at the first point to r1 at the last.
float sd_tapered(Vec2 p, const std::vector<Vec2>& pts, float r0, float r1)
{
    float best = 1e9f;
    const float n = static_cast<float>(pts.size() - 1);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const Vec2 a = pts[i - 1], b = pts[i];
        const Vec2 pa = p - a, ba = b - a;
        const float h = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-6f), 0.0f, 1.0f);
        const float t = (static_cast<float>(i - 1) + h) / n;
        best = std::min(best, length(pa - ba * h) - (r0 + (r1 - r0) * t));
    }
    return best;
}

std::vector<Vec2> bezier(Vec2 a, Vec2 b, Vec2 c, Vec2 d, int steps)
{
    std::vector<Vec2> pts;
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps, u = 1 - t;
        pts.push_back(a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t));
    }
    return pts;
}

}  // namespace

Image8 background(int n)
{
    // Drawn in the coordinates of a 750 px picture, so that every size shows the same blotches;
    // the game scales it to its window. The shade is one value between two colours, kept to 256
    // steps so that the file is a small palette picture (a step is under half a level of any
    // channel). A small size loses nothing the game shows: the finest mottling is 38 px across
    // at 750 px, wider than the window's bilinear upscaling can blur.
    const float unit = 750.0f / static_cast<float>(n);
    Canvas c(n, n);
    const Color deep = rgb(16, 44, 112), light = rgb(74, 136, 214);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Large soft blotches with finer mottling on top, sampled at the pixel's centre.
            const float px = (static_cast<float>(x) + 0.5f) * unit - 0.5f;
            const float py = (static_cast<float>(y) + 0.5f) * unit - 0.5f;
            const float broad = fbm(px / 170.0f, py / 170.0f, 3, 11u);
            const float fine = fbm(px / 38.0f, py / 38.0f, 4, 29u);
            const float t =
                std::clamp(0.15f + 1.1f * (broad - 0.5f) + 0.55f * (fine - 0.5f) + 0.35f, 0.0f, 1.0f);
            c.set(x, y, mix(deep, light, std::round(t * 255.0f) / 255.0f));
        }
    return c.to_rgb();
}

Image8 tile(Color fill)
{
    constexpr int n = 679;
    // The white margin is about one fifteenth of the side, so the 15 px tile the board
    // draws keeps a light edge of one pixel and the board reads as a grid.
    constexpr float margin = 46;
    Canvas c(n, n, white);
    const float half = n / 2.0f;
    c.fill_sdf(c.bounds(), fill, [&](Vec2 p) {
        return sd_round_box(p, {half, half}, {half - margin, half - margin}, 30);
    });
    return c.to_rgb();
}

Image8 waiting(Fonts& fonts, int thirds_done)
{
    constexpr int n = 601;
    Canvas c(n, n, white);
    // A faint wash towards the bottom keeps the page from looking empty.
    c.paint(c.bounds(), [](float, float y) { return rgb(226, 240, 248, 0.6f * y / n); });

    const Color ink = rgb(40, 64, 96);
    draw_text_centred(c, {&fonts.cjk_bold, 92}, U"请稍候", n / 2.0f, 250, ink);
    draw_text_centred(c, {&fonts.latin, 26}, U"\u00b7 \u00b7 \u00b7", n / 2.0f, 296, rgb(110, 140, 170));

    const Vec2 centre{n / 2.0f, 380};
    const Vec2 half{225, 30};
    const float radius = 30;
    c.fill_sdf(box_around(centre, half.x + 4, half.y + 4), rgb(96, 170, 186), [&](Vec2 p) {
        return sd_round_box(p, centre, {half.x + 3, half.y + 3}, radius + 3);
    });
    c.fill_sdf(box_around(centre, half.x, half.y), rgb(206, 244, 250),
               [&](Vec2 p) { return sd_round_box(p, centre, half, radius); });
    if (thirds_done > 0) {
        const float right = centre.x - half.x + 2 * half.x * thirds_done / 3.0f;
        c.fill_sdf(box_around(centre, half.x, half.y), rgb(52, 178, 74),
                   [&](Vec2 p) { return std::max(sd_round_box(p, centre, half, radius), p.x - right); });
        // A lighter band along the top of the filled part gives it some depth.
        c.fill_sdf(box_around(centre, half.x, half.y), rgb(130, 220, 140, 0.55f), [&](Vec2 p) {
            const float band = std::abs(p.y - (centre.y - half.y * 0.45f)) - half.y * 0.22f;
            return std::max(
                {sd_round_box(p, centre, {half.x - 10, half.y - 4}, radius - 4), p.x - (right - 8), band});
        });
    }
    return c.to_rgb();
}

Image8 figure(Facing facing)
{
    constexpr int n = 64;
    Canvas c(n, n);
    const Vec2 centre{n / 2.0f, n / 2.0f};
    c.fill_sdf(c.bounds(), rgb(16, 62, 150), [&](Vec2 p) { return sd_circle(p, centre, 31); });
    c.paint(c.bounds(), [&](float x, float y) {
        // Disc body: lighter towards the upper left.
        const float d = length(Vec2{x, y} - centre);
        if (d > 28.5f) return Color{0, 0, 0, 0};
        const float t = std::clamp((x + y) / (2.0f * n), 0.0f, 1.0f);
        Color col = mix(rgb(58, 140, 240), rgb(28, 92, 206), t);
        col.a = std::clamp(28.5f - d, 0.0f, 1.0f);
        return col;
    });

    // A bold arrow, drawn pointing right and turned: a wide head and a thick shaft keep
    // it legible when the picture is shown at 15 x 15. The head's base lies just past the
    // centre, so the arrow's widest part is always on the side it points to.
    const std::vector<Vec2> right{{11, 25}, {33, 25}, {33, 13}, {54, 32}, {33, 51}, {33, 39}, {11, 39}};
    std::vector<Vec2> arrow;
    for (const Vec2& p : right) {
        const Vec2 q = p - centre;
        Vec2 r = q;
        switch (facing) {
        case Facing::right: break;
        case Facing::left: r = {-q.x, q.y}; break;
        case Facing::up: r = {q.y, -q.x}; break;
        case Facing::down: r = {q.y, q.x}; break;
        }
        arrow.push_back(r + centre);
    }
    c.fill_sdf(c.bounds(), white, [&](Vec2 p) { return sd_polygon(p, arrow); });

    // The game draws pictures without transparency: give every pixel the colour it has
    // over a passage tile, and keep the coverage in the alpha channel.
    const Color under = passage_colour();
    Image8 img = c.to_rgba();
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        const float a = img.pixels[i + 3] / 255.0f;
        const std::array<float, 3> bg{under.r, under.g, under.b};
        for (int k = 0; k < 3; ++k) {
            const float v = img.pixels[i + k] / 255.0f * a + bg[static_cast<std::size_t>(k)] * (1 - a);
            img.pixels[i + k] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
        }
    }
    return img;
}

Image8 finish(Fonts& fonts)
{
    constexpr int n = 679;
    Canvas c(n, n, rgb(255, 252, 244));
    // Clear oval in the middle for the word and, below it, the countdown the game writes
    // at (400, 500) of its 900 px window.
    const Vec2 centre{n / 2.0f, 325};
    const Vec2 radii{250, 150};
    const std::array<Color, 8> palette{rgb(236, 64, 64),  rgb(250, 146, 40), rgb(246, 204, 30),
                                       rgb(70, 190, 80),  rgb(30, 186, 200), rgb(54, 110, 230),
                                       rgb(150, 80, 210), rgb(238, 90, 170)};
    Rng rng(0x666966u);
    constexpr int strokes = 44;
    for (int i = 0; i < strokes; ++i) {
        const float angle = 2 * pi * (i + rng.uniform(-0.35f, 0.35f)) / strokes;
        const Vec2 dir{std::cos(angle), std::sin(angle)};
        const Vec2 normal{-dir.y, dir.x};
        const float start = rng.uniform(1.08f, 1.3f);
        const float len = rng.uniform(90, 190);
        const Vec2 a{centre.x + dir.x * radii.x * start, centre.y + dir.y * radii.y * start};
        const float bend = rng.uniform(-60, 60);
        const Vec2 d = a + dir * len + normal * (bend * 0.5f);
        const Vec2 b = a + dir * (len * 0.35f) + normal * bend;
        const Vec2 cc = a + dir * (len * 0.7f) + normal * (bend * 0.9f);
        const auto pts = bezier(a, b, cc, d, 24);
        Color col = palette[static_cast<std::size_t>(rng.below(static_cast<int>(palette.size())))];
        col.a = 0.88f;
        const float r0 = rng.uniform(3, 7), r1 = rng.uniform(10, 20);
        c.fill_sdf(box_of(pts, r1 + 2), col, [&](Vec2 p) { return sd_tapered(p, pts, r0, r1); });
    }
    for (int i = 0; i < 70; ++i) {  // confetti dots in the gaps
        const float angle = rng.uniform(0, 2 * pi);
        const float r = rng.uniform(1.05f, 1.9f);
        const Vec2 p{centre.x + std::cos(angle) * radii.x * r, centre.y + std::sin(angle) * radii.y * r};
        Color col = palette[static_cast<std::size_t>(rng.below(static_cast<int>(palette.size())))];
        const float size = rng.uniform(3, 8);
        c.fill_sdf(box_around(p, size, size), col, [&](Vec2 q) { return sd_circle(q, p, size); });
    }

    // The word, with a soft shadow and a warm gradient.
    const Font big{&fonts.latin_bold, 132};
    const std::u32string word = U"Great!";
    const float x = centre.x - text_width(big, word) / 2.0f;
    const int baseline = 330;
    Canvas word_mask(n, n);
    draw_text(word_mask, big, word, x, baseline, white);
    c.paint(c.bounds(), [&](float px, float py) {
        const int ix = static_cast<int>(px) - 5, iy = static_cast<int>(py) - 6;
        if (ix < 0 || iy < 0) return Color{0, 0, 0, 0};
        Color s = rgb(120, 60, 20, 0.28f * word_mask.at(ix, iy).a);
        return s;
    });
    c.paint(c.bounds(), [&](float px, float py) {
        const float a = word_mask.at(static_cast<int>(px), static_cast<int>(py)).a;
        if (a <= 0) return Color{0, 0, 0, 0};
        const float t = std::clamp((px - x) / 420.0f, 0.0f, 1.0f);
        Color col = t < 0.5f ? mix(rgb(236, 64, 64), rgb(250, 140, 30), t * 2)
                             : mix(rgb(250, 140, 30), rgb(214, 60, 170), (t - 0.5f) * 2);
        col.a = a;
        return col;
    });
    return c.to_rgb();
}

Image8 about(Fonts& fonts)
{
    constexpr int n = 679;
    Canvas c(n, n, rgb(250, 243, 226));
    const Color ink = rgb(62, 48, 36), soft = rgb(120, 100, 80), accent = rgb(176, 70, 40);

    draw_text_centred(c, {&fonts.latin_bold, 76}, U"Qirn", n / 2.0f, 104, accent);
    draw_text_centred(c, {&fonts.cjk_bold, 38}, utf32("迷宫游戏 3.0"), n / 2.0f, 158, ink);
    draw_text_centred(c, {&fonts.cjk, 19}, utf32("制作：Qirn 开发组"), n / 2.0f, 196, soft);
    c.fill_sdf({150, 212, 530, 218}, rgb(200, 170, 130), [&](Vec2 p) {
        return dist_segment(p, {160, 215}, {519, 215}) - 1.0f;
    });

    const int left = 78, width = n - 2 * left;
    draw_text(c, {&fonts.cjk_bold, 27}, utf32("版本说明"), left, 262, accent);
    const Font body{&fonts.cjk, 21};
    int y = 302;
    const char* notes[] = {
        "本版本新增图形窗口、按钮，记录的保存与打开更加简单，并加入确认窗口以防误退出。",
        "请勿在本版本中打开 2.0 版本的记录：2.0 版的迷宫为 25 × 50，本版为 50 × 50。",
    };
    for (const char* note : notes) {
        c.fill_sdf(box_around({left + 6.0f, y - 7.0f}, 5, 5), accent, [&](Vec2 p) {
            return sd_circle(p, {left + 6.0f, y - 7.0f}, 3.5f);
        });
        for (const auto& line : wrap(body, utf32(note), width - 22)) {
            draw_text(c, body, line, left + 22, y, ink);
            y += 34;
        }
        y += 12;
    }
    draw_text_centred(c, {&fonts.cjk_bold, 30}, utf32("祝大家玩得开心！"), n / 2.0f, y + 36,
                      rgb(40, 120, 110));

    // Two decorative curves across the lower part of the page.
    const auto wave = [&](float base, float amp, float phase) {
        std::vector<Vec2> pts;
        for (int x = -10; x <= n + 10; x += 4)
            pts.push_back({static_cast<float>(x),
                           base + amp * std::sin(x / 118.0f + phase) + 0.4f * amp * std::sin(x / 53.0f)});
        return pts;
    };
    const auto w1 = wave(586, 20, 0.4f), w2 = wave(612, 16, 2.1f);
    c.fill_sdf(box_of(w1, 8), rgb(232, 118, 86, 0.9f), [&](Vec2 p) { return dist_polyline(p, w1) - 4.5f; });
    c.fill_sdf(box_of(w2, 8), rgb(64, 150, 190, 0.9f), [&](Vec2 p) { return dist_polyline(p, w2) - 3.5f; });
    return c.to_rgb();
}

}  // namespace art
