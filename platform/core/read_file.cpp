// Reading a whole file by its UTF-8 path: the bytes of a picture that loadimage loads.
#include "core.h"

#include "system.h"

#include <algorithm>
#include <cstdio>

namespace plat {

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path)
{
    sys::File f = sys::open_file(path, "rb");
    if (!f) return std::nullopt;
    // Read in steps of the size the file reported, one more byte to see its end (capped: a size
    // from the stream is only a hint), so that the buffer is neither grown nor copied on the way,
    // nor larger than the file; without a size, in steps of 64 KiB.
    std::vector<std::uint8_t> bytes;
    std::size_t expected = 0;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        const long end = std::ftell(f.get());
        if (end > 0) expected = static_cast<std::size_t>(end);
    }
    std::rewind(f.get());
    constexpr std::size_t first_step = 65536, largest_step = std::size_t{64} << 20;
    std::size_t size = 0;
    for (std::size_t step = expected > 0 ? std::min(expected + 1, largest_step) : first_step;;) {
        bytes.resize(size + step);
        const std::size_t n = std::fread(bytes.data() + size, 1, step, f.get());
        size += n;
        if (n < step) break;
        step = expected >= size ? std::min(expected - size + 1, largest_step) : first_step;
    }
    bytes.resize(size);
    if (std::ferror(f.get())) return std::nullopt;
    return bytes;
}

}  // namespace plat
