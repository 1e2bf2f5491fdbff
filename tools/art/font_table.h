// Writes the compiled-in UI font: glyph metrics and 8-bit coverage for ASCII 32..126.
#pragma once
#include <string>

namespace art {

// Renders the printable ASCII range of `font_path` at `pixel_size` and writes the C++ table
// to `out_cpp`. Returns the line height used.
int write_font_table(const std::string& font_path, int pixel_size, const std::string& out_cpp);

}  // namespace art
