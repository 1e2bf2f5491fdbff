// Picture scaling: an exact area average (box filter) along an axis that shrinks, bilinear
// interpolation along an axis that grows, a plain copy along an axis that keeps its size.
#pragma once

#include "png.h"

namespace plat {

// Returns `source` scaled to exactly width x height. A non-positive size gives an empty picture.
Picture scale(const Picture& source, int width, int height);

// The same, written to `out` (width x height pixels, row-major); does nothing for a non-positive
// size or an empty source.
void scale_into(const Picture& source, int width, int height, std::uint32_t* out);

}  // namespace plat
