/*
 * Encodes pixels as an RGB PNG and saves the headless window's picture with it. encode_png lays
 * out the raw rows, wraps them in a zlib stream of uncompressed blocks, and frames header, data
 * and end as chunks; put32 writes their numbers with the highest byte first, as PNG requires.
 * save_screenshot passes the headless screen to write_png and returns an empty path when there is
 * no picture or the writing fails.
 */
#include "png_writer.h"

#include "headless.h"
#include "png.h"

#include <cstdio>
#include <memory>

#ifndef QIRN_SCREENSHOT_DIR
#define QIRN_SCREENSHOT_DIR "test-screenshots"
#endif

namespace testsupport {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The length counts the body alone, while the checksum covers type and body, so start is taken
// after the length is written.
void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body)
{
    put32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, plat::crc32(std::span(out).subspan(start)));
}

}  // namespace

std::vector<std::uint8_t> encode_png(const std::uint32_t* pixels, int width, int height)
{
    std::vector<std::uint8_t> raw;
    // A row takes one filter byte and three bytes a pixel: 2701 for a width of 900.
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            raw.push_back(static_cast<std::uint8_t>(p >> 16));
            raw.push_back(static_cast<std::uint8_t>(p >> 8));
            raw.push_back(static_cast<std::uint8_t>(p));
        }
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t pos = 0;
    do {
        // A stored block holds its length in 16 bits, so longer data is split: the 2430900 bytes
        // of a 900 x 900 picture take 38 blocks. The loop runs at least once, so empty data still
        // gets its final block.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        // Deflate wants the length low byte first, unlike put32, followed by its complement.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    put32(z, plat::adler32(raw));

    std::vector<std::uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr, static_cast<std::uint32_t>(height));
    // Eight bits a channel, colour type RGB, then the standard compression and filter methods and
    // no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

bool write_png(const std::string& path, const std::uint32_t* pixels, int width, int height)
{
    const auto bytes = encode_png(pixels, width, height);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

std::string save_screenshot(const std::string& name)
{
    const auto& screen = headless::screen();
    if (screen.empty()) return {};
    std::string dir = QIRN_SCREENSHOT_DIR;
    std::string path = dir + "/" + name + ".png";
    return write_png(path, screen.data(), headless::screen_width(), headless::screen_height())
               ? path
               : std::string{};
}

}  // namespace testsupport
