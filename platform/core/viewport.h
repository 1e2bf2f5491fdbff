// The canvas shown in a window of any size: where the picture lies in the client area (as large
// as fits, centred, square pixels kept, dark bars around it), how a client point maps back to a
// canvas pixel, and the scaled copy of the frame that a desktop backend paints from.
//
// Owned by: platform core; used by the window backends on their own threads (the caller guards
// a ScaledFrame with its own lock).
#pragma once

#include "geometry.h"
#include "resample.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace plat {

// Colour of the bars beside or below the picture when the client area is not the canvas's shape.
inline constexpr std::uint32_t letterbox_colour = 0x202020;

// Smallest client side a window may be resized to, in canvas pixels at scale 1.
inline constexpr int min_client_side = 450;

struct Viewport {
    int client_width = 0, client_height = 0;
    int canvas_width = 0, canvas_height = 0;
    Rect picture{0, 0, 0, 0};  // the scaled canvas inside the client area
};

// The largest picture with the canvas's proportions that fits the client area, centred.
Viewport fit_viewport(int client_width, int client_height, int canvas_width, int canvas_height);

// The canvas pixel under a client point (fractional client coordinates allowed), or nothing when
// the point lies in a bar or outside the client area.
std::optional<Point> client_to_canvas(const Viewport& v, double x, double y);

// The same point on the canvas's scale, unrounded and also where it lies beside the picture (a
// finger that slides off the picture still swipes). The point itself without a picture.
struct CanvasPoint {
    double x, y;
};
CanvasPoint client_to_canvas_scale(const Viewport& v, double x, double y);

// The client rectangle whose pixels depend on a canvas rectangle, grown by a pixel for the
// filter's reach and clipped to the picture.
Rect canvas_to_client(const Viewport& v, Rect canvas);

// A desktop window's client area at start and the smallest it may be resized to, in device
// pixels: the canvas at the display's scale factor (scale_num / scale_den, e.g. dpi / 96, sides
// rounded half up), or the largest area of the canvas's shape that fits the room the screen
// leaves for the client; the minimum is min_client_side per side at that scale, or the start
// size where that is smaller. Every side is at least 1. Used by the win32 and gtk windows; the
// page fits its canvas itself (glue.js), to the browser's visible area and without a minimum.
struct WindowSize {
    int width, height;
    int min_width, min_height;
};
WindowSize window_size(int canvas_width, int canvas_height, int scale_num, int scale_den, int room_width,
                       int room_height);

// A backend's scaled copy of the frame. It keeps the last canvas it was given and the client
// pixels (0x00RRGGBB, row-major, client_width wide) drawn from it by the box resampler
// (resample.h): each output pixel is the area average of the canvas pixels it covers.
class ScaledFrame {
public:
    // Sets the client size and redraws every client pixel from the kept canvas.
    void resize(int client_width, int client_height);

    // Takes the changed canvas rectangles, redraws the matching client pixels and returns the
    // client rectangles that changed. A canvas of another size replaces the kept one whole.
    std::vector<Rect> update(const std::uint32_t* pixels, int width, int height, const Rect* changed,
                             int count);

    const Viewport& viewport() const { return view_; }
    const std::uint32_t* pixels() const { return client_.data(); }
    int width() const { return view_.client_width; }
    int height() const { return view_.client_height; }

private:
    void render(Rect client);

    Viewport view_;
    std::vector<std::uint32_t> canvas_;
    std::vector<std::uint32_t> client_;
    BoxResampler resampler_;  // canvas to picture
};

}  // namespace plat
