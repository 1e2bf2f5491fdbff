// The contract between the shared canvas (platform/core) and one backend (platform/headless,
// win32, gtk, web). A backend opens a window, presents pixels, delivers input into the shared
// queue and reports time; everything it draws comes finished from the canvas.
//
// Owned by: platform. Each backend implements every function here once; the core calls them
// only from the game's main thread.
//
// Linking: platform_core calls these functions and the backends call back into the core, so
// every backend is an OBJECT library whose objects each program links directly
// (platform/CMakeLists.txt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct Rect {
    int left, top, right, bottom;  // right and bottom exclusive
};

namespace backend {

// Opens the window with a client area of width x height and starts its own thread. Input
// reaches plat::input_queue() (input_queue.h) from that thread. False when no window could be
// opened. The window shows black until the first present.
bool open_window(int width, int height);

// Memory for `count` pixels, all black (0): memory that is zero without being written (fresh from
// the system) where the backend can have it, so that pixels never drawn on cost nothing. nullptr
// when there is no memory. Given back with free_black.
std::uint32_t* allocate_black(std::size_t count);
void free_black(std::uint32_t* pixels);

// Shows the given rectangles of the framebuffer (0x00RRGGBB, row-major, width x height).
// Only the listed rectangles changed since the previous call.
void present(const std::uint32_t* pixels, int width, int height, const Rect* changed, int count);

// Closes the window and ends its thread.
void close_window();

// Monotonic time in microseconds (virtual on the headless backend).
std::int64_t now_us();

// Pacing wait before the next display interval (virtual on the headless backend).
void wait_us(std::int64_t microseconds);

// The program has nothing to draw and no input is waiting: block until input is posted after
// `since` (plat::input::posted_count), for a second at most. A backend that cannot wait for input
// waits `pacing_us`, as wait_us does.
void idle_wait(std::uint64_t since, std::int64_t pacing_us);

// Called by the core at the start of every graphics or input operation, so that a backend
// without a thread (headless) can deliver due input and run its probes.
void pump();

// The modal text input box; true and the typed UTF-8 text on OK.
bool input_box(std::string& text, int maxcount, std::string_view prompt, std::string_view title,
               std::string_view default_text, int width, int height, bool only_ok);

}  // namespace backend
}  // namespace plat
