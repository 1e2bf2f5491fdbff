// FreeType library and face handles with RAII, plus glyph rendering to 8-bit coverage.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace art {

struct GlyphBitmap {
    int advance = 0;  // pen advance in whole pixels
    int left = 0;     // x offset of the bitmap from the pen
    int top = 0;      // rows from the bitmap's top up to the baseline
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;  // width*height, row-major
};

class Face {
public:
    // Opens face `index` of the font file; throws std::runtime_error on failure.
    Face(const std::string& path, int index = 0);
    // Opens the face of a collection whose family name is `family`; throws if none is.
    Face(const std::string& path, const std::string& family);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    void set_pixel_size(int px);
    int ascender() const;   // whole pixels above the baseline
    int descender() const;  // whole pixels below the baseline (positive)
    // Renders one code point anti-aliased; `light` uses vertical-only hinting.
    GlyphBitmap render(char32_t cp, bool light = true) const;
    // Kerning between two code points in whole pixels (0 if the font has none).
    int kerning(char32_t a, char32_t b) const;

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace art
