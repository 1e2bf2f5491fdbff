// Art generator: draws the game's pictures, icons and the compiled-in UI font table and
// writes them into the source tree. Output is deterministic: the same fonts and zlib give
// the same bytes on every run.
//
//   qirn-art --root <source dir> [--latin F] [--latin-bold F] [--cjk F] [--cjk-bold F]
//            [--only <relative path>]...
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "font_table.h"
#include "ico.h"
#include "pictures.h"
#include "png.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    fs::path root;
    std::string latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string latin_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    std::string cjk_bold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    std::set<std::string> only;
};

constexpr const char* cjk_family = "Noto Sans CJK SC";
constexpr int ui_font_px = 13;
// The background's side: the game shows it at 900 px, upscaled; see art::background.
constexpr int background_side = 180;

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
    std::printf("%8zu  %s\n", bytes.size(), path.string().c_str());
}

// One icon's pictures, each size drawn once: the icon file and the theme's PNG files of the
// same icon hold the same pixels.
class Icon {
public:
    explicit Icon(std::function<art::Image8(int)> draw) : draw_(std::move(draw)) {}

    const art::Image8& at(int size)
    {
        auto it = drawn_.find(size);
        if (it == drawn_.end()) it = drawn_.emplace(size, draw_(size)).first;
        return it->second;
    }

    std::vector<std::uint8_t> ico()
    {
        std::vector<art::Image8> images;
        for (int size : art::icon_sizes)
            images.push_back(at(size));
        return art::encode_ico(images);
    }

private:
    std::function<art::Image8(int)> draw_;
    std::map<int, art::Image8> drawn_;
};

using Output = std::pair<std::string, std::function<std::vector<std::uint8_t>()>>;

// The icon as the desktop's theme holds it: <theme>/<n>x<n>/<context>/<name>.png for each
// size the theme has.
void add_theme_icons(std::vector<Output>& outputs, const std::string& theme, const std::string& context,
                     const std::string& name, Icon& icon)
{
    for (int size : art::theme_icon_sizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        outputs.emplace_back(theme + "/" + folder + "/" + context + "/" + name + ".png",
                             [&icon, size] { return art::encode_png(icon.at(size)); });
    }
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--root")
            o.root = v;
        else if (a == "--latin")
            o.latin = v;
        else if (a == "--latin-bold")
            o.latin_bold = v;
        else if (a == "--cjk")
            o.cjk = v;
        else if (a == "--cjk-bold")
            o.cjk_bold = v;
        else if (a == "--only")
            o.only.insert(v);
        else
            return false;
    }
    return !o.root.empty();
}

int run(const Options& o)
{
    art::Face latin(o.latin), latin_bold(o.latin_bold);
    art::Face cjk(o.cjk, cjk_family), cjk_bold(o.cjk_bold, cjk_family);
    art::Fonts fonts{latin, latin_bold, cjk, cjk_bold};
    const auto png = [](const art::Image8& img) { return art::encode_png(img); };
    Icon braid(art::braid_icon), labyrinth(art::labyrinth_icon);
    Icon setup([&](int s) { return art::setup_icon(fonts, s); });

    // Every output, relative to the source root, with the function that makes its bytes.
    std::vector<Output> outputs{
        {"payload/other_image/bg.png", [&] { return png(art::background(background_side)); }},
        {"payload/other_image/road/r_g.png", [&] { return png(art::tile(art::passage_colour())); }},
        {"payload/other_image/road/r_s.png", [&] { return png(art::tile(art::wall_colour())); }},
        {"payload/other_image/wait/wait1.png", [&] { return png(art::waiting(fonts, 0)); }},
        {"payload/other_image/wait/wait2.png", [&] { return png(art::waiting(fonts, 1)); }},
        {"payload/other_image/wait/wait3.png", [&] { return png(art::waiting(fonts, 2)); }},
        {"payload/other_image/wait/wait4.png", [&] { return png(art::waiting(fonts, 3)); }},
        {"payload/role/role-left.png", [&] { return png(art::figure(art::Facing::left)); }},
        {"payload/role/role-on.png", [&] { return png(art::figure(art::Facing::up)); }},
        {"payload/role/role-under.png", [&] { return png(art::figure(art::Facing::down)); }},
        {"payload/role/role-right.png", [&] { return png(art::figure(art::Facing::right)); }},
        {"payload/other_image/fif.png", [&] { return png(art::finish(fonts)); }},
        {"payload/Icon/logo.ico", [&] { return braid.ico(); }},
        {"payload/res/qirn.ico", [&] { return labyrinth.ico(); }},
        {"payload/res/setup.ico", [&] { return setup.ico(); }},
        {"payload/res/about.png", [&] { return png(art::about(fonts)); }},
        // The web page's icons (its manifest and the browser tab).
        {"game/web/page/icon-192.png", [&] { return png(art::labyrinth_icon(192)); }},
        {"game/web/page/icon-512.png", [&] { return png(art::labyrinth_icon(512)); }},
        {"game/web/page/icon-maskable-512.png", [&] { return png(art::maskable_icon(512)); }},
    };
    // The Linux desktop's icons: the game's and the labyrinth file type's.
    add_theme_icons(outputs, "game/linux/hicolor", "apps", "qirn", labyrinth);
    add_theme_icons(outputs, "game/linux/hicolor", "mimetypes", "application-x-qirn-labyrinth", braid);
    for (const auto& [rel, make] : outputs)
        if (o.only.empty() || o.only.count(rel)) write_file(o.root / rel, make());

    const std::string table = "platform/core/font_data.cpp";
    if (o.only.empty() || o.only.count(table)) {
        fs::create_directories((o.root / table).parent_path());
        const int line = art::write_font_table(o.latin, ui_font_px, (o.root / table).string());
        std::printf("%8s  %s (line height %d)\n", "", (o.root / table).string().c_str(), line);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: qirn-art --root <source dir> [--latin F] [--latin-bold F] [--cjk F] "
                     "[--cjk-bold F] [--only <relative path>]...\n");
        return 2;
    }
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qirn-art: %s\n", e.what());
        return 1;
    }
}
