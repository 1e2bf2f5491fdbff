// Key press to changed pixels in a real window: presses a key through the X test extension and
// reads the window's pixels back until the watched cell changes, once per step along a corridor.
// Prints each latency and the median in milliseconds, and the median against the game's 100 ms
// pause after a step (the old order of drawing showed a step only after that pause).
//
//   key_latency WINDOW KEYSYM STEPS FIRST_X Y DX
// The figure stands left of (FIRST_X, Y); step k changes the 15 x 15 cell whose middle is at
// (FIRST_X + k * DX, Y) in window coordinates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The pixels of a small square of the window, or an empty list when it cannot be read.
std::vector<unsigned long> area(Display* display, Window window, int x, int y)
{
    constexpr int half = 4;
    std::vector<unsigned long> pixels;
    XImage* image =
        XGetImage(display, window, x - half, y - half, 2 * half + 1, 2 * half + 1, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int j = 0; j < 2 * half + 1; ++j)
        for (int i = 0; i < 2 * half + 1; ++i)
            pixels.push_back(XGetPixel(image, i, j));
    XDestroyImage(image);
    return pixels;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: key_latency WINDOW KEYSYM STEPS FIRST_X Y DX\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "key_latency: no display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[2]));
    const int steps = std::atoi(argv[3]), first_x = std::atoi(argv[4]), y = std::atoi(argv[5]),
              dx = std::atoi(argv[6]);
    std::vector<double> latencies;
    for (int k = 0; k < steps; ++k) {
        const int x = first_x + k * dx;
        const auto before = area(display, window, x, y);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XFlush(display);
        const auto pressed = Clock::now();
        bool changed = false;
        while (Clock::now() - pressed < std::chrono::seconds(2)) {
            if (area(display, window, x, y) != before) {
                changed = true;
                break;
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        if (!changed) {
            std::fprintf(stderr, "key_latency: step %d changed nothing at (%d, %d)\n", k + 1, x, y);
            return 1;
        }
        latencies.push_back(ms);
        std::printf("step %d: %.1f ms\n", k + 1, ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf(
        "key to changed pixels: median %.1f ms of %zu (min %.1f, max %.1f); against the 100 ms pause: %.2f\n",
        median, sorted.size(), sorted.front(), sorted.back(), median / 100.0);
    XCloseDisplay(display);
    return 0;
}
