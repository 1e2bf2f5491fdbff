// Writes pictures as PNG files (8-bit RGB, stored deflate): screenshots of failed pixel tests
// and fixtures made in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Encodes width x height pixels (0x00RRGGBB, row-major) as a PNG file in memory.
std::vector<std::uint8_t> encode_png(const std::uint32_t* pixels, int width, int height);
bool write_png(const std::string& path, const std::uint32_t* pixels, int width, int height);

// Writes what the headless window shows to <build>/test-screenshots/<name>.png and returns the
// path ("" on failure). Call it when a pixel assertion fails.
std::string save_screenshot(const std::string& name);

}  // namespace testsupport
