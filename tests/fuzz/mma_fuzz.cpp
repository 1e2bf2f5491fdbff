// Fuzzes the labyrinth reader and compares it with a plain stream-based reading of the same
// format: whitespace-separated tokens, the first 50 characters of each checked, the first 2500
// joined characters taken. Each input is also written to a file and loaded from there as a file
// argument is, which must give the same result.
#include "mma.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

bool stream_reading(const std::string& text, std::string& cells, int& tokens)
{
    std::istringstream in(text);
    std::string token, joined;
    tokens = 0;
    while (in >> token) {
        if (token.size() < 50) return false;
        for (std::size_t k = 0; k < 50; ++k) {
            const char c = token[k];
            if (c != '0' && c != '+' && c != '*' && c != 'F' && c != 'S') return false;
        }
        joined += token;
        ++tokens;
    }
    cells = joined.size() >= MMA_CELLS ? joined.substr(0, MMA_CELLS) : std::string();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string cells;
    const int result = mma_read(text, cells);

    std::string expected;
    int tokens = 0;
    const bool tokens_valid = stream_reading(text, expected, tokens);

    if (result == MMA_BAD_TOKEN) {
        if (tokens_valid) __builtin_trap();
    } else if (!tokens_valid) {
        __builtin_trap();
    }
    if (result == MMA_OK && (cells.size() != MMA_CELLS || cells != expected)) __builtin_trap();
    if (result != MMA_OK && !cells.empty()) __builtin_trap();
    if (result == MMA_EMPTY && tokens != 0) __builtin_trap();
    if ((result == MMA_OLD || result == MMA_SHORT) && !expected.empty()) __builtin_trap();
    if (result == MMA_OLD && tokens != 25) __builtin_trap();

    // The same bytes as a file, in memory where the system has such a folder (ten times quicker).
    static const struct Scratch {
        std::string file = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                           std::string("/qirn-mma-fuzz-") + std::to_string(::getpid()) + ".mma";
        ~Scratch() { std::remove(file.c_str()); }
    } scratch;
    const std::string& file = scratch.file;
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        const bool written = std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) != 0 || !written) return 0;
    } else {
        return 0;
    }
    std::string loaded, reason;
    const int from_file = mma_load(file, loaded, reason);
    if (from_file != result || loaded != cells || !reason.empty()) __builtin_trap();
    return 0;
}
