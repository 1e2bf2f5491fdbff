/*
 * Converts text between UTF-16 and UTF-8, one code point at a time. Each public function decodes
 * and checks a code point, then passes it to the append helper for the other encoding. Those
 * helpers check nothing, so they depend on the loops to hand them only valid code points. Empty
 * text gives an empty string, not nullopt.
 */
#include "utf16.h"

#include <cstdint>

namespace plat {
namespace {

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_utf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Leaves 20 bits, ten for each half: 0x1F600 becomes 0xF600, which gives 0xD83D and
        // 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

}  // namespace

std::optional<std::string> utf16_to_utf8(std::u16string_view text)
{
    std::string out;
    // Enough for the worst case: a single unit needs at most three bytes, a surrogate pair four
    // for its two units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        if (is_high_surrogate(u)) {
            if (i + 1 >= text.size() || !is_low_surrogate(text[i + 1])) return std::nullopt;
            // Advancing here consumes the low half; otherwise the next pass would reject it as
            // unpaired.
            char32_t low = text[++i];
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        } else if (is_low_surrogate(u)) {
            return std::nullopt;
        }
        append_utf8(out, u);
    }
    return out;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t cp;
        char32_t minimum;
        if (lead < 0x80) {
            length = 1, cp = lead, minimum = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, cp = lead & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // Must come before the loop below, which reads up to length - 1 bytes past the lead.
        if (text.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. Four-byte leads can
        // encode up to 0x1FFFFF, hence the upper bound.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        append_utf16(out, cp);
        i += length;
    }
    return out;
}

}  // namespace plat
