/*
 * Hands pictures to the resampler's float arithmetic, whole or by rows; only scale allocates its
 * result, while the other two write into a width x height buffer the caller owns.
 */
#include "scale.h"

#include "resample.h"

namespace plat {

void scale_into(const Picture& source, int width, int height, std::uint32_t* out)
{
    resample_picture(source.pixels.data(), source.width, source.height, out, width, height);
}

void scale_rows(const Picture& source, int width, int height, int top, int bottom, std::uint32_t* out)
{
    resample_picture_rows(source.pixels.data(), source.width, source.height, out, width, height, top, bottom);
}

Picture scale(const Picture& source, int width, int height)
{
    Picture out;
    // Tested before the resize, where a negative side would become a huge size_t.
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    scale_into(source, width, height, out.pixels.data());
    return out;
}

}  // namespace plat
