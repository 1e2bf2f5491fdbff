// A picture's look as the game shows it, in numbers small enough to keep as a fixture: the
// picture loaded through loadimage at the size the game draws it, then averaged over square
// blocks (the layout of its shapes and colours), with each channel's mean and standard
// deviation over every drawn pixel (its contrast, fine grain included).
#pragma once

#include "graphics.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace look {

// A game picture: its file under payload/, the size the game draws it at, the block side.
struct Case {
    const char* file;
    int side;
    int block;
};

// The pictures the game draws, each at its drawn size (game/spine.cpp).
inline constexpr Case cases[] = {
    {"other_image/bg.png", 900, 15},     {"other_image/fif.png", 900, 15},    {"res/about.png", 900, 15},
    {"other_image/road/r_g.png", 15, 1}, {"other_image/road/r_s.png", 15, 1}, {"role/role-left.png", 15, 1},
    {"role/role-on.png", 15, 1},         {"role/role-under.png", 15, 1},      {"role/role-right.png", 15, 1},
};

struct Look {
    int blocks = 0;                 // per side
    std::vector<std::uint8_t> rgb;  // block means, rounded, row-major RGB
    std::array<double, 3> mean{};   // per channel, over all drawn pixels
    std::array<double, 3> stddev{};
};

inline int channel(std::uint32_t p, int c) { return static_cast<int>((p >> (16 - 8 * c)) & 0xFF); }

inline Look measure(const IMAGE& img, int block)
{
    Look l;
    const int side = img.getwidth();
    l.blocks = side / block;
    std::array<double, 3> sum{}, squares{};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = channel(img.pixel(x, y), c);
                sum[c] += v;
                squares[c] += v * v;
            }
    const double n = static_cast<double>(side) * side;
    for (int c = 0; c < 3; ++c) {
        l.mean[c] = sum[c] / n;
        l.stddev[c] = std::sqrt(std::max(0.0, squares[c] / n - l.mean[c] * l.mean[c]));
    }
    for (int by = 0; by < l.blocks; ++by)
        for (int bx = 0; bx < l.blocks; ++bx)
            for (int c = 0; c < 3; ++c) {
                int total = 0;
                for (int y = by * block; y < (by + 1) * block; ++y)
                    for (int x = bx * block; x < (bx + 1) * block; ++x)
                        total += channel(img.pixel(x, y), c);
                l.rgb.push_back(
                    static_cast<std::uint8_t>(std::lround(static_cast<double>(total) / (block * block))));
            }
    return l;
}

// The fixture: a binary PPM of the block means followed by one text line of the statistics.
inline std::string to_file(const Look& l)
{
    std::ostringstream out;
    out << "P6\n" << l.blocks << ' ' << l.blocks << "\n255\n";
    out.write(reinterpret_cast<const char*>(l.rgb.data()), static_cast<std::streamsize>(l.rgb.size()));
    out << "\n";
    for (int c = 0; c < 3; ++c)
        out << l.mean[c] << ' ' << l.stddev[c] << (c < 2 ? ' ' : '\n');
    return out.str();
}

inline bool from_file(const std::string& path, Look& l)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    if (!(in >> magic >> w >> h >> max) || magic != "P6" || w != h || w <= 0 || max != 255) return false;
    in.get();
    l.blocks = w;
    l.rgb.resize(static_cast<std::size_t>(w) * h * 3);
    if (!in.read(reinterpret_cast<char*>(l.rgb.data()), static_cast<std::streamsize>(l.rgb.size())))
        return false;
    for (int c = 0; c < 3; ++c)
        if (!(in >> l.mean[c] >> l.stddev[c])) return false;
    return true;
}

// "other_image/road/r_g.png" -> "other_image_road_r_g.look"
inline std::string fixture_name(std::string file)
{
    for (char& ch : file)
        if (ch == '/' || ch == '.') ch = '_';
    return file.substr(0, file.size() - 4) + ".look";
}

}  // namespace look
