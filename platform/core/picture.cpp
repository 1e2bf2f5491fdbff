// IMAGE, the game's pictures: pixel buffers shared by copies until written, and pictures loaded
// from PNG files, checked at once and decoded (scaled to the asked size) when first read.
#include "canvas.h"
#include "core.h"
#include "scale.h"

#include "backend.h"
#include "graphics.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace plat {
namespace {

// Makes `pixels` `count` black pixels a quarter of a megabyte at a time, with the backend's pump
// between the steps: first writes to new memory can be slow (a fault for every page), and a
// page's events must not wait for a whole frame's worth of them.
void grow_black(std::vector<std::uint32_t>& pixels, std::size_t count)
{
    constexpr std::size_t step = 64 * 1024;
    pixels.clear();
    pixels.reserve(count);
    for (std::size_t n = std::min(count, step);; n = std::min(count, n + step)) {
        pixels.resize(n);
        if (n == count) break;
        backend::pump();
    }
}

}  // namespace
}  // namespace plat

// The pixels, or the checked file they come from until first read.
struct IMAGE::Pixels {
    std::vector<std::uint32_t> rgb;
    std::shared_ptr<const std::vector<std::uint8_t>> png;
};

IMAGE::IMAGE(int width, int height) { resize(width, height); }

void IMAGE::resize(int width, int height)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_ = std::make_shared<Pixels>();
    plat::grow_black(pixels_->rgb, static_cast<std::size_t>(width_) * height_);
}

void IMAGE::load_later(std::shared_ptr<const std::vector<std::uint8_t>> png, int width, int height)
{
    width_ = width;
    height_ = height;
    pixels_ = std::make_shared<Pixels>();
    pixels_->png = std::move(png);
}

bool IMAGE::pending() const { return pixels_ && pixels_->png; }

// The file was checked when it was loaded (chunks, checksums, header); a picture whose
// compressed data still fails to decode shows black. Scaled in bands, the pixels growing band by
// band, with the backend's pump between them: a large picture holds up the window's (or page's)
// events only briefly, also where first writes to new memory are slow. Decoded once for all the
// copies that share it.
const std::uint32_t* IMAGE::data() const
{
    if (!pixels_) return nullptr;
    if (!pixels_->png) return pixels_->rgb.data();
    constexpr int band_rows = 64;
    auto& rgb = pixels_->rgb;
    const auto png = std::move(pixels_->png);
    pixels_->png.reset();
    const std::size_t row = static_cast<std::size_t>(width_);
    rgb.clear();
    rgb.reserve(row * height_);
    const auto picture = plat::decode_png(*png);
    if (!picture || picture->width <= 0 || picture->height <= 0) {
        plat::set_black(rgb, row * height_);
        return rgb.data();
    }
    for (int top = 0; top < height_; top += band_rows) {
        plat::backend::pump();
        const int bottom = std::min(height_, top + band_rows);
        rgb.resize(row * bottom);
        plat::scale_rows(*picture, width_, height_, top, bottom, rgb.data());
    }
    return rgb.data();
}

// Written to: a picture still shared with copies becomes this one's own first.
std::uint32_t* IMAGE::data()
{
    std::as_const(*this).data();
    if (!pixels_) return nullptr;
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<Pixels>(*pixels_);
    return pixels_->rgb.data();
}

// Checks a PNG file and makes it img's picture, decoded when first drawn; a file that fails the
// check leaves img as it was. A size of 0 takes the file's own.
static void set_picture(IMAGE* img, std::vector<std::uint8_t> png, int width, int height)
{
    const auto size = plat::png_size(png);
    if (!size) return;
    if (width <= 0) width = size->width;
    if (height <= 0) height = size->height;
    img->load_later(std::make_shared<const std::vector<std::uint8_t>>(std::move(png)), width, height);
}

void loadimage(IMAGE* img, const char* file, int width, int height)
{
    plat::enter();
    if (!img || !file) return;
    if (auto bytes = plat::read_file(file)) set_picture(img, std::move(*bytes), width, height);
}

void loadimage(IMAGE* img, const unsigned char* png, std::size_t size, int width, int height)
{
    plat::enter();
    if (!img || !png) return;
    set_picture(img, std::vector<std::uint8_t>(png, png + size), width, height);
}
