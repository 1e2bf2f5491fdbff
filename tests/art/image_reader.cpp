/*
 * Decodes PNG and ICO bytes into plain structures whose pixels and header fields tests can
 * compare. For a PNG, the chunk walk checks lengths and CRCs and gathers palette and compressed
 * data; then the data is inflated, the row filters are undone and palette indexes become RGB. For
 * an icon, each directory entry is cut out as its own block and goes either through the PNG path
 * or through a small 32-bit bitmap decoder. Failures are returned as text in `error`, with the
 * fields read up to then left filled in, so callers must look at `error` before using pixels.
 */
#include "image_reader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <zlib.h>

namespace art_test {

namespace {

std::uint32_t be32(const Bytes& d, std::size_t at)
{
    // Each byte is widened before the shift, because a plain byte becomes a signed int and 0x80 <<
    // 24 does not fit in one. There is no bounds check here or in the little-endian readers;
    // callers must have proved that the bytes exist.
    return static_cast<std::uint32_t>(d[at]) << 24 | static_cast<std::uint32_t>(d[at + 1]) << 16 |
           static_cast<std::uint32_t>(d[at + 2]) << 8 | d[at + 3];
}

std::uint32_t le16(const Bytes& d, std::size_t at)
{
    return d[at] | static_cast<std::uint32_t>(d[at + 1]) << 8;
}

std::uint32_t le32(const Bytes& d, std::size_t at) { return le16(d, at) | le16(d, at + 2) << 16; }

// CRC-32 as PNG defines it, computed here independently of the writer's zlib call.
std::uint32_t crc(const std::uint8_t* p, std::size_t n)
{
    // Built once, on the first call. Entry i is what eight single-bit steps make of the byte i, so
    // the loop below can take a whole byte at a time.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
    // The register starts as all ones and is inverted at the end, so an empty range gives 0.
    return c ^ 0xffffffffu;
}

// Picks whichever of left, above and upper left is nearest to a + b - c. The tie order a, b, c has
// to match the encoder's: with a = 11, b = 8, c = 10 the estimate is 9, b and c are both 1 away,
// and b wins.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

bool unfilter(Png& png, const Bytes& raw)
{
    const std::size_t bpp = static_cast<std::size_t>(png.channels);
    const std::size_t stride = png.width * bpp;
    // Every row carries one filter byte before its pixels, so a 4 x 2 RGB picture needs (12 + 1) *
    // 2 = 26 bytes. The indexing below relies on this exact size.
    if (raw.size() != (stride + 1) * png.height) return false;
    png.pixels.assign(stride * png.height, 0);
    for (std::size_t y = 0; y < png.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* out = &png.pixels[y * stride];
        // Points into the decoded output, not the raw input: filters predict from finished bytes,
        // so rows must be handled top to bottom and bytes left to right.
        const std::uint8_t* prev = y > 0 ? out - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours outside the picture count as 0, which covers the first pixel of a row and
            // the whole first row.
            const int a = i >= bpp ? out[i - bpp] : 0;
            const int b = prev ? prev[i] : 0;
            const int c = (prev && i >= bpp) ? prev[i - bpp] : 0;
            int pred = 0;
            switch (filter) {
            case 0: break;
            case 1: pred = a; break;
            case 2: pred = b; break;
            // The sum is an int and keeps its ninth bit: 200 and 100 average to 150.
            case 3: pred = (a + b) / 2; break;
            case 4: pred = paeth(a, b, c); break;
            default: return false;
            }
            // The cast wraps modulo 256, as the filters require: 250 plus a prediction of 10 gives
            // 4.
            out[i] = static_cast<std::uint8_t>(in[i] + pred);
        }
    }
    return true;
}

bool inflate_all(const Bytes& in, Bytes& out, std::size_t expected)
{
    out.assign(expected + 1, 0);  // one spare byte shows data past the end
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // Input and output are both complete, so one call must finish the stream. Truncated or damaged
    // data, or data that overfills the buffer, does not end in Z_STREAM_END.
    const int rc = inflate(&zs, Z_FINISH);
    const std::size_t produced = zs.total_out;
    inflateEnd(&zs);
    out.resize(produced);
    return rc == Z_STREAM_END && produced == expected;
}

}  // namespace

Bytes read_file(const std::string& path)
{
    // A file that cannot be opened yields no bytes, which the parsers then report as a missing
    // signature or header.
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Png parse_png(const Bytes& d)
{
    Png png;
    static const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (d.size() < 8 || !std::equal(signature.begin(), signature.end(), d.begin())) {
        png.error = "no PNG signature";
        return png;
    }
    Bytes idat, palette;
    std::size_t at = 8;
    // A chunk takes 12 bytes besides its body: length, type and CRC. A shorter remainder ends the
    // loop and is caught by the checks after it.
    while (at + 12 <= d.size()) {
        const std::uint32_t len = be32(d, at);
        if (at + 12 + len > d.size()) {
            png.error = "chunk runs past the end of the file";
            return png;
        }
        const std::string type(d.begin() + static_cast<long>(at) + 4, d.begin() + static_cast<long>(at) + 8);
        // The CRC covers the type and the body but not the length field, hence the start at `at +
        // 4` and the extra 4 bytes.
        if (crc(&d[at + 4], len + 4) != be32(d, at + 8 + len)) {
            png.error = "bad CRC in " + type;
            return png;
        }
        const std::size_t body = at + 8;
        if (type == "IHDR") {
            if (len != 13) {
                png.error = "IHDR has the wrong length";
                return png;
            }
            png.width = be32(d, body);
            png.height = be32(d, body + 4);
            png.bit_depth = d[body + 8];
            png.colour_type = d[body + 9];
            png.interlace = d[body + 12];
        }
        if (type == "PLTE")
            palette.assign(d.begin() + static_cast<long>(body), d.begin() + static_cast<long>(body + len));
        // The compressed stream may be split over several IDAT chunks at any byte, so the bodies
        // are joined and inflated as one.
        if (type == "IDAT")
            idat.insert(idat.end(), d.begin() + static_cast<long>(body),
                        d.begin() + static_cast<long>(body + len));
        png.chunks.push_back(type);
        at += 12 + len;
        if (type == "IEND") break;
    }
    // The empty test must come first, since front() and back() need an element.
    if (png.chunks.empty() || png.chunks.front() != "IHDR")
        png.error = "first chunk is not IHDR";
    else if (png.chunks.back() != "IEND")
        png.error = "no IEND chunk";
    else if (at != d.size())
        png.error = "bytes after IEND";
    if (!png.error.empty()) return png;

    const bool indexed = png.colour_type == 3;
    if (png.bit_depth != 8 || png.interlace != 0 ||
        (png.colour_type != 2 && png.colour_type != 6 && !indexed)) {
        png.error = "not 8-bit RGB, RGBA or palette without interlace (depth " +
                    std::to_string(png.bit_depth) + ", colour type " + std::to_string(png.colour_type) +
                    ", interlace " + std::to_string(png.interlace) + ")";
        return png;
    }
    if (indexed) {
        // Without any IDAT the second find gives end(), so this order check passes and inflating
        // the empty data fails instead.
        const auto plte = std::find(png.chunks.begin(), png.chunks.end(), "PLTE");
        if (plte == png.chunks.end() || plte > std::find(png.chunks.begin(), png.chunks.end(), "IDAT") ||
            palette.empty() || palette.size() % 3 != 0 || palette.size() > 768) {
            png.error = "palette picture without a sound PLTE before the image data";
            return png;
        }
    }
    // Indexed pictures have one byte per pixel while being unfiltered; the count becomes 3 once
    // the indexes are replaced by colours.
    png.channels = png.colour_type == 6 ? 4 : indexed ? 1 : 3;
    Bytes raw;
    if (!inflate_all(idat, raw, (png.width * static_cast<std::size_t>(png.channels) + 1) * png.height))
        png.error = "image data does not inflate to the picture's size";
    else if (!unfilter(png, raw))
        png.error = "bad filter type";
    else if (indexed) {
        // Palette indexes to RGB, as the rest of the tests read pictures.
        Bytes rgb;
        rgb.reserve(png.pixels.size() * 3);
        for (std::uint8_t i : png.pixels) {
            // A 6-byte palette holds indexes 0 and 1; index 2 would need 9 bytes.
            if (std::size_t{i} * 3 + 3 > palette.size()) {
                png.error = "palette index past the palette";
                return png;
            }
            rgb.insert(rgb.end(), palette.begin() + i * 3, palette.begin() + i * 3 + 3);
        }
        png.pixels = std::move(rgb);
        png.channels = 3;
    }
    return png;
}

Ico parse_ico(const Bytes& d)
{
    Ico ico;
    if (d.size() < 6 || le16(d, 0) != 0) {
        ico.error = "no icon header";
        return ico;
    }
    ico.type = static_cast<int>(le16(d, 2));
    const std::size_t count = le16(d, 4);
    if (d.size() < 6 + 16 * count) {
        ico.error = "directory runs past the end of the file";
        return ico;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + 16 * i;
        IcoEntry en;
        // One byte cannot hold 256, so the format stores it as 0.
        en.width = d[e] == 0 ? 256 : d[e];
        en.height = d[e + 1] == 0 ? 256 : d[e + 1];
        en.planes = static_cast<int>(le16(d, e + 4));
        en.bit_count = static_cast<int>(le16(d, e + 6));
        en.size = le32(d, e + 8);
        en.offset = le32(d, e + 12);
        // Widening the offset first keeps the sum from wrapping at 32 bits. The minimum of 8 bytes
        // lets the marker bytes be read below.
        if (static_cast<std::size_t>(en.offset) + en.size > d.size() || en.size < 8) {
            ico.error = "image " + std::to_string(i) + " lies outside the file";
            return ico;
        }
        const Bytes blob(d.begin() + en.offset, d.begin() + en.offset + en.size);
        en.is_png = blob[0] == 0x89 && blob[1] == 'P';
        if (en.is_png) {
            // A bad embedded PNG is reported only in this entry's `png.error`; `ico.error` stays
            // empty and the loop goes on.
            en.png = parse_png(blob);
        } else if (blob.size() >= 40 && le32(blob, 0) == 40) {
            en.dib_width = static_cast<int>(le32(blob, 4));
            en.dib_height = static_cast<int>(le32(blob, 8));
            en.dib_bit_count = static_cast<int>(le16(blob, 14));
            en.dib_compression = static_cast<int>(le32(blob, 16));
            const std::size_t n = static_cast<std::size_t>(en.dib_width);
            // The mask has one bit per pixel, with rows padded to 4 bytes: 64 bytes for n = 16,
            // and 384 for n = 48, where a row takes 8.
            const std::size_t mask = (n + 31) / 32 * 4 * n;
            // The stored height counts the colour rows and the mask rows together, so it is twice
            // the width. A 16-pixel image must be 40 + 1024 + 64 = 1128 bytes. Any other layout
            // leaves `rgba` empty without setting an error.
            if (en.dib_bit_count == 32 && en.dib_height == 2 * en.dib_width &&
                blob.size() == 40 + n * n * 4 + mask) {
                en.rgba.resize(n * n * 4);
                for (std::size_t y = 0; y < n; ++y)
                    for (std::size_t x = 0; x < n; ++x) {
                        const std::size_t src = 40 + ((n - 1 - y) * n + x) * 4;  // bottom-up BGRA
                        const std::size_t dst = (y * n + x) * 4;
                        en.rgba[dst] = blob[src + 2];
                        en.rgba[dst + 1] = blob[src + 1];
                        en.rgba[dst + 2] = blob[src];
                        en.rgba[dst + 3] = blob[src + 3];
                    }
            }
        }
        ico.entries.push_back(std::move(en));
    }
    return ico;
}

}  // namespace art_test
