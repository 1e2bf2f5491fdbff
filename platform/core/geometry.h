// Points and rectangles in pixels, shared by the canvas, the viewport and the backends.
//
// Owned by: platform core.
#pragma once

namespace plat {

struct Point {
    int x, y;
};

struct Rect {
    int left, top, right, bottom;  // right and bottom exclusive
};

}  // namespace plat
