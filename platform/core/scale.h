// Picture scaling for loading: the picture arithmetic of the resampler (resample.h), an exact
// area average along an axis that shrinks, bilinear interpolation along an axis that grows.
#pragma once

#include "png.h"

namespace plat {

// Returns `source` scaled to exactly width x height. A non-positive size gives an empty picture.
Picture scale(const Picture& source, int width, int height);

// The same, written to `out` (width x height pixels, row-major); does nothing for a non-positive
// size or an empty source.
void scale_into(const Picture& source, int width, int height, std::uint32_t* out);

// Only the rows [top, bottom) of that, written where scale_into puts them: a large picture can
// be scaled in parts with other work in between.
void scale_rows(const Picture& source, int width, int height, int top, int bottom, std::uint32_t* out);

}  // namespace plat
