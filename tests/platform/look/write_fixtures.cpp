// Writes the look fixtures of the pictures in a payload folder:
//   look_fixtures PAYLOAD_DIR OUT_DIR
// Run once on the pictures whose look is to be kept; picture_look_test compares against them.
#include "look.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PAYLOAD_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    for (const look::Case& c : look::cases) {
        IMAGE img;
        loadimage(&img, (std::string(argv[1]) + "/" + c.file).c_str(), c.side, c.side);
        if (img.getwidth() != c.side) {
            std::fprintf(stderr, "%s: cannot load\n", c.file);
            return 1;
        }
        std::ofstream out(std::string(argv[2]) + "/" + look::fixture_name(c.file), std::ios::binary);
        out << look::to_file(look::measure(img, c.block));
    }
    return 0;
}
