// Reading the pictures out of a Windows icon file (.ico) and writing them as PNG files, for the
// desktop's icon theme. Entries stored as PNG are passed on unchanged; 32-bit and 24-bit
// bitmap entries are converted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qirn_icons {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> png;  // a complete PNG file
};

// Every entry of the icon file that can be read. Entries that lie outside the file, have a
// forged size or an unsupported pixel format are left out; a file that is no icon gives none.
std::vector<IconImage> read_icon(std::span<const std::uint8_t> file);

// A PNG file (RGBA, 8 bits per channel) of width x height pixels given as RGBA bytes, row by row,
// top row first.
std::vector<std::uint8_t> encode_png_rgba(int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace qirn_icons
