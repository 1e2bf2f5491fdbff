// Text: UTF-8 drawn from the built-in font, each glyph's coverage blended in the text colour.
#include "canvas.h"
#include "font_data.h"

#include "graphics.h"

#include <algorithm>
#include <string_view>

namespace plat {
namespace {

// Decodes one UTF-8 sequence at text[i]; returns the code point (or -1 for a malformed
// sequence) and advances i past it.
long next_code_point(std::string_view text, std::size_t& i)
{
    // Advancing before any check means every call consumes at least one byte, so the loops in
    // outtextxy end even on malformed text.
    const unsigned char b = static_cast<unsigned char>(text[i++]);
    if (b < 0x80) return b;
    int extra = 0;
    long cp = 0;
    // The lead byte gives the number of continuation bytes and the top bits: E2 82 AC starts with
    // 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364 (U+20AC).
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else
        return -1;
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so it is decoded next as the start of its own
        // sequence.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp;
}

const font::Glyph& glyph_for(long cp)
{
    // '?' has to lie in the font's range itself, as the index below is not checked again.
    if (cp < font::first_char || cp >= font::first_char + font::glyph_count) cp = '?';
    return font::glyphs[cp - font::first_char];
}

void blend_glyph(const font::Glyph& g, int pen_x, int top, std::uint32_t rgb)
{
    const int gx = pen_x + g.left, gy = top + g.top;
    settle();
    const Rect r = add_damage(Rect{gx, gy, gx + g.width, gy + g.height});
    const int fr = (rgb >> 16) & 0xFF, fg = (rgb >> 8) & 0xFF, fb = rgb & 0xFF;
    for (int y = r.top; y < r.bottom; ++y) {
        // Coverage is indexed from the glyph's own corner, so the right cells are read even if
        // add_damage returns a smaller rectangle.
        const unsigned char* cov = font::coverage + g.offset + static_cast<std::size_t>(y - gy) * g.width;
        std::uint32_t* row = frame_row(y);
        for (int x = r.left; x < r.right; ++x) {
            const int a = cov[x - gx];
            if (a == 0) continue;
            const std::uint32_t p = row[x];
            const int br = (p >> 16) & 0xFF, bg = (p >> 8) & 0xFF, bb = p & 0xFF;
            // (background x (255 - a) + text x a) / 255, rounded to nearest.
            const int r2 = (br * (255 - a) + fr * a + 127) / 255;
            // Background 200, text 0 and coverage 128 give (200 * 127 + 127) / 255 = 100; coverage
            // 255 gives the text colour exactly.
            const int g2 = (bg * (255 - a) + fg * a + 127) / 255;
            const int b2 = (bb * (255 - a) + fb * a + 127) / 255;
            row[x] = (static_cast<std::uint32_t>(r2) << 16) | (static_cast<std::uint32_t>(g2) << 8) |
                     static_cast<std::uint32_t>(b2);
        }
    }
}

}  // namespace
}  // namespace plat

using plat::canvas;
using plat::Rect;

void settextcolor(COLORREF color) { canvas().text_colour = color; }
void setbkmode(int mode) { canvas().bk_mode = mode; }

void outtextxy(int x, int y, const char* text)
{
    plat::enter();
    auto& c = canvas();
    if (!text || !c.open) return;
    const std::string_view s(text);
    // The text box (advance x line height) and every glyph's bitmap, as one damaged region.
    int advance = 0;
    // Starts as a line box of no width and grows with each glyph, because a bitmap with a negative
    // left or a large height reaches outside it.
    Rect box{x, y, x, y + plat::font::line_height};
    for (std::size_t i = 0; i < s.size();) {
        const auto& g = plat::glyph_for(plat::next_code_point(s, i));
        box.left = std::min(box.left, x + advance + g.left);
        box.top = std::min(box.top, y + g.top);
        box.right = std::max(box.right, x + advance + g.left + g.width);
        box.bottom = std::max(box.bottom, y + g.top + g.height);
        advance += g.advance;
    }
    box.right = std::max(box.right, x + advance);
    plat::add_damage(box);
    // Has to precede the glyphs, which blend with what is already there; glyph parts outside the
    // advance box keep the old background.
    if (c.bk_mode == OPAQUE) plat::fill_rect(Rect{x, y, x + advance, y + plat::font::line_height}, 0);
    const std::uint32_t rgb = plat::to_rgb(c.text_colour);
    int pen = x;
    // Stops at the canvas's right edge, unlike the measuring loop, whose total the box and
    // background need.
    for (std::size_t i = 0; i < s.size() && pen < c.width;) {
        const auto& g = plat::glyph_for(plat::next_code_point(s, i));
        plat::blend_glyph(g, pen, y, rgb);
        pen += g.advance;
    }
    plat::after_draw();
}
