// The game's pictures and icons, each drawn from scratch.
#pragma once
#include <vector>

#include "canvas.h"
#include "face.h"
#include "image.h"

namespace art {

struct Fonts {
    Face& latin;
    Face& latin_bold;
    Face& cjk;  // Simplified Chinese
    Face& cjk_bold;
};

// Fill of the passage tile; the figure's transparent pixels carry it too, so that the
// figure drawn without transparency sits cleanly on a passage.
inline Color passage_colour() { return rgb(154, 205, 50); }
inline Color wall_colour() { return rgb(214, 48, 44); }

Image8 background(int n);                       // n x n RGB, the look of 750 x 750
Image8 tile(Color fill);                        // 679 x 679 RGB
Image8 waiting(Fonts& fonts, int thirds_done);  // 601 x 601 RGB, 0..3
enum class Facing { left, up, down, right };
Image8 figure(Facing facing);  // 64 x 64 RGBA
Image8 finish(Fonts& fonts);   // 679 x 679 RGB
Image8 about(Fonts& fonts);    // 679 x 679 RGB

// Icons: one image per size in icon_sizes, each RGBA.
inline const std::vector<int> icon_sizes{16, 24, 32, 48, 64, 72, 96, 128, 256};
// The sizes of icon_sizes that the desktop's icon theme (hicolor) has folders for.
inline const std::vector<int> theme_icon_sizes{16, 24, 32, 48, 64, 96, 128, 256};
Image8 braid_icon(int size);      // file-type icon
Image8 labyrinth_icon(int size);  // the game's icon
Image8 maskable_icon(int size);   // the game's icon on a full square, for launchers that shape it (RGB)
Image8 setup_icon(Fonts& fonts, int size);  // the installer's icon

}  // namespace art
