/*
 * Decodes UTF-8 into code points, then measures, wraps and draws them glyph by glyph through a
 * Face. Wrapping measures growing prefixes with the same advances and kerning that drawing uses,
 * so a measured width matches the pen's travel. A Face holds one current pixel size, so measuring
 * and drawing each set it first and callers may mix sizes on one face.
 */
#include "text.h"

#include <stdexcept>

namespace art {

std::u32string utf32(std::string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an invalid lead, which throws.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) throw std::invalid_argument("bad UTF-8 text");
        // The mask strips the length bits: for C3 97, C3 & 1F gives 3, then 3 << 6 | 17 gives D7,
        // the sign ×.
        char32_t cp = len == 1 ? b : b & (0x7f >> len);
        for (int k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xc0) != 0x80) throw std::invalid_argument("bad UTF-8 text");
            cp = (cp << 6) | (c & 0x3f);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

int text_width(Font f, std::u32string_view s)
{
    f.face->set_pixel_size(f.px);
    int w = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        w += f.face->render(s[i]).advance;
        if (i + 1 < s.size()) w += f.face->kerning(s[i], s[i + 1]);
    }
    return w;
}

void draw_text(Canvas& c, Font f, std::u32string_view s, float x, int baseline, Color colour)
{
    f.face->set_pixel_size(f.px);
    // Rounded once; from here the pen moves in whole pixels.
    int pen = static_cast<int>(std::lround(x));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const GlyphBitmap g = f.face->render(s[i]);
        for (int row = 0; row < g.height; ++row)
            for (int col = 0; col < g.width; ++col) {
                const std::uint8_t cov = g.coverage[static_cast<std::size_t>(row) * g.width + col];
                // The glyph's top is measured upwards from the baseline while canvas rows grow
                // downwards, hence the subtraction.
                if (cov) c.blend(pen + g.left + col, baseline - g.top + row, colour, cov / 255.0f);
            }
        pen += g.advance;
        if (i + 1 < s.size()) pen += f.face->kerning(s[i], s[i + 1]);
    }
}

void draw_text_centred(Canvas& c, Font f, std::u32string_view s, float centre_x, int baseline, Color colour)
{
    draw_text(c, f, s, centre_x - text_width(f, s) / 2.0f, baseline, colour);
}

namespace {

bool is_word_char(char32_t ch)
{
    // The full stop counts as a word character so that a number such as 2.5 isn't split after its
    // point.
    return (ch >= U'0' && ch <= U'9') || (ch >= U'A' && ch <= U'Z') || (ch >= U'a' && ch <= U'z') ||
           ch == U'.';
}

bool is_closing(char32_t ch)
{
    return std::u32string_view(U"，。、：；！？）》」』,.:;!?)").find(ch) != std::u32string_view::npos;
}

// A break is allowed before position i (between s[i-1] and s[i]).
bool may_break_before(std::u32string_view s, std::size_t i)
{
    if (i == 0 || i >= s.size()) return false;
    if (is_closing(s[i])) return false;
    if (is_word_char(s[i - 1]) && is_word_char(s[i])) return false;
    if (s[i - 1] == U' ' && i >= 2 && s[i - 2] == U'×') return false;  // keep "25 × 50" whole
    if (s[i] == U'×' || s[i - 1] == U'×') return false;
    return true;
}

std::u32string trimmed(std::u32string_view s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == U' ')
        ++a;
    while (b > a && s[b - 1] == U' ')
        --b;
    return std::u32string(s.substr(a, b - a));
}

}  // namespace

std::vector<std::u32string> wrap(Font f, std::u32string_view s, int max_width)
{
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t last_break = 0;  // best break point found so far (0: none)
        std::size_t end = start;
        while (end < s.size()) {
            if (text_width(f, s.substr(start, end + 1 - start)) > max_width) break;
            ++end;
            if (may_break_before(s, end)) last_break = end;
        }
        // The end of the text is not a break point for may_break_before, so a remainder that fits
        // is taken whole here.
        if (end == s.size()) last_break = end;
        // Taking at least one character keeps the loop advancing even when a single glyph is wider
        // than max_width.
        if (last_break <= start) last_break = std::max(end, start + 1);  // overlong word
        lines.push_back(trimmed(s.substr(start, last_break - start)));
        start = last_break;
        while (start < s.size() && s[start] == U' ')
            ++start;
    }
    return lines;
}

}  // namespace art
