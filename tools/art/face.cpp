/*
 * Opens a font through FreeType, by face index or by family name, and turns characters into
 * coverage bitmaps and whole-pixel metrics. Each object owns its own library handle and face,
 * released in the destructor with the face first. Call set_pixel_size before asking for metrics,
 * glyphs or kerning, since they all depend on the current size.
 */
#include "face.h"

#include <stdexcept>

namespace art {

Face::Face(const std::string& path, int index)
{
    if (FT_Init_FreeType(&lib_) != 0) throw std::runtime_error("FreeType init failed");
    if (FT_New_Face(lib_, path.c_str(), index, &face_) != 0) {
        // A throw here means the destructor never runs, so the library must be released by hand.
        FT_Done_FreeType(lib_);
        throw std::runtime_error("cannot open font " + path);
    }
}

Face::Face(const std::string& path, const std::string& family) : Face(path, 0)
{
    const FT_Long count = face_->num_faces;
    for (FT_Long i = 0; i < count; ++i) {
        // The delegated constructor has already opened face 0, so only later indices need a
        // reopen.
        if (i > 0) {
            FT_Done_Face(face_);
            face_ = nullptr;
            if (FT_New_Face(lib_, path.c_str(), i, &face_) != 0) break;
        }
        if (face_->family_name && family == face_->family_name) return;
    }
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
    throw std::runtime_error("no face '" + family + "' in " + path);
}

Face::~Face()
{
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
}

void Face::set_pixel_size(int px)
{
    // Width 0 tells FreeType to use the height for both.
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px)) != 0)
        throw std::runtime_error("cannot set pixel size");
}

// Metrics are in 1/64 pixel; adding 63 before the shift rounds up, so 641 becomes 11.
int Face::ascender() const { return static_cast<int>((face_->size->metrics.ascender + 63) >> 6); }

// FreeType's descender is normally negative below the baseline, so it is negated before rounding
// up.
int Face::descender() const { return static_cast<int>((-face_->size->metrics.descender + 63) >> 6); }

GlyphBitmap Face::render(char32_t cp, bool light) const
{
    FT_UInt index = FT_Get_Char_Index(face_, cp);
    // Index 0 is the missing glyph; only a space may fall back to it.
    if (index == 0 && cp != U' ') throw std::runtime_error("font lacks code point " + std::to_string(cp));
    FT_Int32 flags = FT_LOAD_RENDER | (light ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face_, index, flags) != 0) throw std::runtime_error("cannot load glyph");
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.rows * bm.width != 0)
        throw std::runtime_error("unexpected bitmap mode");
    GlyphBitmap g;
    // Adding 32 rounds to the nearest pixel: 672 (10.5) becomes 11.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
    // Rows are pitch bytes apart, which can exceed the width, so the copy packs them. It is also
    // needed because the next load reuses the slot.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            g.coverage[static_cast<std::size_t>(y) * g.width + x] = bm.buffer[y * bm.pitch + x];
    return g;
}

int Face::kerning(char32_t a, char32_t b) const
{
    if (!FT_HAS_KERNING(face_)) return 0;
    FT_Vector k{};
    FT_Get_Kerning(face_, FT_Get_Char_Index(face_, a), FT_Get_Char_Index(face_, b), FT_KERNING_DEFAULT, &k);
    return static_cast<int>((k.x + 32) >> 6);
}

}  // namespace art
