// Build step: writes the square pictures of an icon file into an icon theme tree,
//   ico_to_png ICON.ico THEME_DIR CONTEXT NAME
// as THEME_DIR/<n>x<n>/CONTEXT/NAME.png for each size that the theme's standard lists.
#include "icon_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::array standard_sizes{16, 22, 24, 32, 48, 64, 96, 128, 256, 512};

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    // The error is not looked at here: without the folder the stream below fails to open, and the
    // function returns false.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ICON.ico THEME_DIR CONTEXT NAME\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that could not be opened leaves the stream failed without reaching its end, which
    // ends the program here.
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    int written = 0;
    for (const auto& image : qirn_icons::read_icon(file)) {
        bool standard = std::find(standard_sizes.begin(), standard_sizes.end(), image.width) !=
                        standard_sizes.end();
        // Pictures that are not square or not of a listed size are passed over without a message.
        if (image.width != image.height || !standard)
            continue;
        const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
        const auto path = std::filesystem::path(argv[2]) / size / argv[3] / (std::string(argv[4]) + ".png");
        // The PNG bytes go out as read_icon gave them. Of two pictures of one size the later
        // replaces the earlier, and a failure stops the run but leaves the files already written.
        if (!write_file(path, image.png)) {
            std::fprintf(stderr, "%s: cannot write\n", path.string().c_str());
            return 1;
        }
        ++written;
    }
    // An icon that yields no file counts as a failure, so that the exit code tells the build.
    if (written == 0) {
        std::fprintf(stderr, "%s: no picture of a standard icon size\n", argv[1]);
        return 1;
    }
    return 0;
}
