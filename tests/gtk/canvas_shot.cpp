// Writes the game's first screen as the canvas draws it, on the headless backend, to a file of
// raw RGB bytes, row by row: the reference that screenshots of the real window are compared with.
//   canvas_shot GAME_PROGRAM MAZE.mma OUT.rgb
#include "headless.h"

#include "qirn.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool write_rgb(const std::string& path)
{
    const std::vector<std::uint32_t>& screen = headless::screen();
    if (screen.empty()) return false;
    std::vector<unsigned char> bytes;
    bytes.reserve(screen.size() * 3);
    for (std::uint32_t p : screen) {
        bytes.push_back(static_cast<unsigned char>(p >> 16));
        bytes.push_back(static_cast<unsigned char>(p >> 8));
        bytes.push_back(static_cast<unsigned char>(p));
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: canvas_shot GAME_PROGRAM MAZE.mma OUT.rgb\n");
        return 2;
    }
    const std::string out = argv[3];
    headless::Script script;
    // The first screen waits for "Back"; by now it has been shown.
    script.probe(1000, [out] {
        const bool ok = write_rgb(out);
        std::fflush(nullptr);
        std::_Exit(ok ? 0 : 1);
    });
    script.limit_ms = 5000;
    headless::install(std::move(script));
    headless::set_program_path(argv[1]);
    char* args[] = {argv[1], argv[2], nullptr};
    qirn_main(2, args);
    std::fprintf(stderr, "canvas_shot: the game ended before its first screen was taken\n");
    return 1;
}
