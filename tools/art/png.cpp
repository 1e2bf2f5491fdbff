#include "png.h"

#include <array>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>

#include <zlib.h>

namespace art {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data)
{
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters one row with each of the five filter types and keeps the one whose output has
// the smallest sum of absolute signed bytes, the usual heuristic for good deflate input.
void filter_row(const std::uint8_t* row, const std::uint8_t* prev, std::size_t len, int bpp,
                std::vector<std::uint8_t>& out)
{
    std::array<std::vector<std::uint8_t>, 5> cand;
    std::size_t best = 0;
    long best_cost = -1;
    for (int f = 0; f < 5; ++f) {
        auto& c = cand[static_cast<std::size_t>(f)];
        c.resize(len);
        long cost = 0;
        for (std::size_t i = 0; i < len; ++i) {
            const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
            const int b = prev ? prev[i] : 0;
            const int cc = (prev && i >= static_cast<std::size_t>(bpp)) ? prev[i - bpp] : 0;
            int pred = 0;
            switch (f) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: pred = paeth(a, b, cc); break;
            default: break;
            }
            const auto v = static_cast<std::uint8_t>(row[i] - pred);
            c[i] = v;
            cost += v < 128 ? v : 256 - v;
        }
        if (best_cost < 0 || cost < best_cost) {
            best_cost = cost;
            best = static_cast<std::size_t>(f);
        }
    }
    out.push_back(static_cast<std::uint8_t>(best));
    out.insert(out.end(), cand[best].begin(), cand[best].end());
}

// Deflates the filtered rows of `pixels` (`channels` bytes a pixel); `adaptive` picks a filter
// per row, else every row is left unfiltered (usually best for palette indexes).
std::vector<std::uint8_t> pack_rows(const std::vector<std::uint8_t>& pixels, int width, int height,
                                    int channels, bool adaptive)
{
    const std::size_t stride = static_cast<std::size_t>(width) * channels;
    std::vector<std::uint8_t> raw;
    raw.reserve((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + stride * y;
        if (adaptive) {
            filter_row(row, y > 0 ? row - stride : nullptr, stride, channels, raw);
        } else {
            raw.push_back(0);
            raw.insert(raw.end(), row, row + stride);
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("encode_png: deflate failed");
    packed.resize(packed_size);
    return packed;
}

// An RGB picture of at most 256 colours as palette indexes and the palette (RGB triples, in
// order of first use); nothing for more colours.
bool to_palette(const Image8& image, std::vector<std::uint8_t>& indexes, std::vector<std::uint8_t>& palette)
{
    if (image.channels != 3) return false;
    std::map<std::uint32_t, std::uint8_t> index_of;
    indexes.clear();
    palette.clear();
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        const std::uint32_t key = static_cast<std::uint32_t>(image.pixels[i]) << 16 |
                                  static_cast<std::uint32_t>(image.pixels[i + 1]) << 8 | image.pixels[i + 2];
        auto it = index_of.find(key);
        if (it == index_of.end()) {
            if (index_of.size() == 256) return false;
            it = index_of.emplace(key, static_cast<std::uint8_t>(index_of.size())).first;
            palette.insert(palette.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                           image.pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3);
        }
        indexes.push_back(it->second);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Image8& image)
{
    if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4) ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * image.channels)
        throw std::invalid_argument("encode_png: bad image");

    // A picture of few colours is stored as a palette picture when that is smaller: the same
    // pixels in fewer bytes.
    std::vector<std::uint8_t> packed =
        pack_rows(image.pixels, image.width, image.height, image.channels, true);
    std::vector<std::uint8_t> indexes, palette;
    bool indexed = false;
    if (to_palette(image, indexes, palette)) {
        for (bool adaptive : {false, true}) {
            auto p = pack_rows(indexes, image.width, image.height, 1, adaptive);
            if (p.size() + palette.size() + 12 < packed.size()) {
                packed = std::move(p);
                indexed = true;
            }
        }
    }

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_u32(ihdr, static_cast<std::uint32_t>(image.width));
    put_u32(ihdr, static_cast<std::uint32_t>(image.height));
    ihdr.push_back(8);                                          // bits per channel (per index when indexed)
    ihdr.push_back(indexed ? 3 : image.channels == 4 ? 6 : 2);  // colour type: palette, RGBA or RGB
    ihdr.push_back(0);                                          // deflate
    ihdr.push_back(0);                                          // adaptive filtering
    ihdr.push_back(0);                                          // not interlaced
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "sRGB", {0});  // perceptual rendering intent
    std::vector<std::uint8_t> gama;
    put_u32(gama, 45455);  // 1/2.2, as sRGB decoders expect
    put_chunk(out, "gAMA", gama);
    if (indexed) put_chunk(out, "PLTE", palette);
    std::vector<std::uint8_t> phys;
    put_u32(phys, 3780);  // 96 dpi in pixels per metre
    put_u32(phys, 3780);
    phys.push_back(1);  // unit: metre
    put_chunk(out, "pHYs", phys);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace art
