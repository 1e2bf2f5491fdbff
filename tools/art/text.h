// Text set with FreeType onto a canvas: measuring, drawing and line wrapping.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "face.h"

namespace art {

std::u32string utf32(std::string_view utf8);

struct Font {
    Face* face;
    int px;  // pixel size (em height)
};

int text_width(Font f, std::u32string_view s);
// Draws `s` with its pen starting at x and its baseline at `baseline`.
void draw_text(Canvas& c, Font f, std::u32string_view s, float x, int baseline, Color colour);
// Draws `s` centred horizontally on `centre_x`.
void draw_text_centred(Canvas& c, Font f, std::u32string_view s, float centre_x, int baseline, Color colour);
// Splits `s` into lines no wider than `max_width`. Lines break between CJK characters or at
// blanks, never inside a run of ASCII letters and digits and never before closing
// punctuation.
std::vector<std::u32string> wrap(Font f, std::u32string_view s, int max_width);

}  // namespace art
