// The browser backend: the window is the page's <canvas>, presented a rectangle at a time with
// putImageData; the page's events (glue.js) call the exported functions below, which only queue
// input and wake a waiting program.
#include "backend.h"

#include "core.h"
#include "graphics.h"
#include "input.h"
#include "web.h"
#include "web_program.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// clang-format off
EM_JS(void, js_open_canvas, (int width, int height), { Qirn.openCanvas(width, height); });
EM_JS(void, js_close_canvas, (), { Qirn.closeCanvas(); });
EM_JS(void, js_put, (const void* rgba, int left, int top, int width, int height),
      { Qirn.put(rgba, left, top, width, height); });
// A rectangle of one colour 0x00RRGGBB.
EM_JS(void, js_fill, (int rgb, int left, int top, int width, int height),
      { Qirn.fill(rgb, left, top, width, height); });
// Resolves after `ms`; with until_input, when input arrives, or after `ms` when it is more than
// 0, or after a second at the latest.
EM_ASYNC_JS(void, js_wait, (double ms, int until_input), { await Qirn.wait(ms, until_input); });
EM_JS(char*, js_take_handed, (), {
    const path = Qirn.takeHanded();
    return path === null ? 0 : allocateUTF8(path);
});
// What the page must agree on with the program: the touch phases and key places it posts, by the
// KeyboardEvent code of each place, and the name of a file without one.
// The rectangles are left, top, right, bottom in canvas pixels (web_program.h).
EM_JS(void, js_agree, (int begin, int move, int end, int cancel, int w, int a, int s, int d, int up,
                       int left, int down, int right, const char* unnamed, const int* view, const int* text,
                       int back_x, int back_y), {
    const rect = (p) => ({ left: HEAP32[p >> 2], top: HEAP32[(p >> 2) + 1], right: HEAP32[(p >> 2) + 2], bottom: HEAP32[(p >> 2) + 3] });
    Qirn.agree({
        touch: { begin, move, end, cancel },
        places: { KeyW: w, KeyA: a, KeyS: s, KeyD: d, ArrowUp: up, ArrowLeft: left, ArrowDown: down, ArrowRight: right },
        unnamed: UTF8ToString(unnamed),
        phoneView: rect(view),
        screenText: rect(text),
        screenBack: { x: back_x, y: back_y },
    });
});
// clang-format on

namespace plat::web {
namespace {

struct State {
    bool open = false;
    double last_yield_ms = 0;
    std::vector<std::uint32_t> rgba;  // scratch: one rectangle as the canvas wants it
};

State& state()
{
    static State s;
    return s;
}

// Longest stretch the program runs without letting the page's events in: a loop that never
// pauses (a key held against a wall) must still see the key's release, and the work of the
// start comes in pieces short enough for the page to stay responsive: tasks under 50 ms also on
// a phone whose script runs up to ten times slower than a desktop's, with room for the work
// between two looks at the clock.
constexpr double max_busy_ms = 3;

// Pixels converted for the page at a time: a quarter of a megabyte, not a whole frame's copy.
constexpr int strip_pixels = 64 * 1024;

// The one colour of every pixel of `r`, if it has one: such a rectangle (the black of a cleared
// screen, a button's fill) is drawn as a fill, without copying its pixels to the page.
std::optional<std::uint32_t> uniform(const std::uint32_t* pixels, int width, const Rect& r)
{
    const std::uint32_t first = pixels[static_cast<std::size_t>(r.top) * width + r.left];
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
        std::uint32_t differ = 0;
        for (int x = r.left; x < r.right; ++x)
            differ |= row[x] ^ first;
        if (differ != 0) return std::nullopt;
    }
    return first;
}

}  // namespace

void wait_ms(double milliseconds)
{
    show_screen();
    js_wait(std::max(0.0, milliseconds), 0);
    state().last_yield_ms = emscripten_get_now();
}

}  // namespace plat::web

// ---- called by the page (glue.js) ----

extern "C" {

// A mouse message (kind is a WM_* mouse message) at canvas pixel (x, y), or beside the picture.
EMSCRIPTEN_KEEPALIVE void qirn_web_pointer(int kind, int x, int y, int wheel, int inside)
{
    std::optional<plat::Point> at;
    if (inside) at = plat::Point{x, y};
    plat::input::post_mouse(static_cast<unsigned short>(kind), at, wheel);
}

// The page asks once, before it first needs them, for the values it shares with the program
// (js_agree). Its code has no copy of them.
EMSCRIPTEN_KEEPALIVE void qirn_web_agree()
{
    using plat::input::Place;
    using plat::input::TouchPhase;
    const auto value = [](auto e) { return static_cast<int>(e); };
    const auto corners = [](const plat::Rect& r) { return std::array<int, 4>{r.left, r.top, r.right, r.bottom}; };
    const auto view = corners(plat::web::phone_view), text = corners(plat::web::screen_text_area);
    js_agree(value(TouchPhase::begin), value(TouchPhase::move), value(TouchPhase::end),
             value(TouchPhase::cancel), value(Place::w), value(Place::a), value(Place::s), value(Place::d),
             value(Place::up), value(Place::left), value(Place::down), value(Place::right),
             plat::web::unnamed_file, view.data(), text.data(), plat::web::screen_back.x, plat::web::screen_back.y);
}

// A key: `id` names the physical key, `place` is a plat::input::Place, `label` what it types.
EMSCRIPTEN_KEEPALIVE void qirn_web_key(int id, int place, int label, int vk, int down)
{
    const plat::input::Key key{id, static_cast<plat::input::Place>(place), static_cast<char32_t>(label),
                               vk > 0 && vk < 256 ? vk : 0};
    plat::input::post_key(key, down != 0);
}

// A finger on the page: phase is a plat::input::TouchPhase, (x, y) canvas pixels, on_picture
// whether it went down on the picture (beside it, it swipes but never taps).
EMSCRIPTEN_KEEPALIVE void qirn_web_touch(int phase, int finger, double x, double y, int on_picture)
{
    plat::input::post_touch(static_cast<plat::input::TouchPhase>(phase), finger, x, y, on_picture != 0);
}

// The page's direction pad: 'W', 'A', 'S' or 'D' pressed or released.
EMSCRIPTEN_KEEPALIVE void qirn_web_pad(int direction, int down) { plat::input::post_pad(direction, down != 0); }

// The page lost the focus: releases will not reach it, so every key counts as released.
EMSCRIPTEN_KEEPALIVE void qirn_web_blur() { plat::input::release_all(); }

// The page gained or lost the focus, or was shown or hidden: the playing time's input.
EMSCRIPTEN_KEEPALIVE void qirn_web_focus(int focused) { plat::input::post_focus(focused != 0); }
EMSCRIPTEN_KEEPALIVE void qirn_web_shown(int shown) { plat::input::post_shown(shown != 0); }

// A file dropped on the page, kept among the program's files by the page: handed to the
// program (sys::take_handed_file).
EMSCRIPTEN_KEEPALIVE void qirn_web_hand_in()
{
    char* path = js_take_handed();
    if (!path) return;
    plat::input::hand_in_file(path);
    std::free(path);
}

}  // extern "C"

// ---- backend.h ----

namespace plat::backend {

bool open_window(int width, int height)
{
    if (width <= 0 || height <= 0) return false;
    js_open_canvas(width, height);
    web::state().open = true;
    return true;
}

void present(const std::uint32_t* pixels, int width, int height, const Rect* changed, int count)
{
    auto& s = web::state();
    if (!s.open) return;
    for (int i = 0; i < count; ++i) {
        const Rect r{std::max(changed[i].left, 0), std::max(changed[i].top, 0),
                     std::min(changed[i].right, width), std::min(changed[i].bottom, height)};
        if (r.left >= r.right || r.top >= r.bottom) continue;
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (const auto colour = web::uniform(pixels, width, r)) {
            js_fill(static_cast<int>(*colour), r.left, r.top, w, h);
            continue;
        }
        // In strips of at most strip_pixels, through one small scratch buffer that stays warm.
        const int strip = std::max(1, std::min(h, web::strip_pixels / w));
        s.rgba.resize(static_cast<std::size_t>(w) * strip);
        for (int top = r.top; top < r.bottom; top += strip) {
            const int bottom = std::min(r.bottom, top + strip);
            std::uint32_t* out = s.rgba.data();
            // 0x00RRGGBB to the canvas's R, G, B, A bytes: one little-endian word 0xAABBGGRR,
            // a form the compiler turns into vector code.
            for (int y = top; y < bottom; ++y) {
                const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width + r.left;
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t p = row[x];
                    out[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
                }
                out += w;
            }
            js_put(s.rgba.data(), r.left, top, w, bottom - top);
        }
    }
}

// Memory above the allocator's break has never been written: the program's memory starts zero,
// and the allocator never gives memory back. Pixels are taken from there as they are (the
// allocator's own blocks would be cleared, page by page, as it hands them out); pixels given back
// are kept for the next request, which clears them.
namespace {

struct BlackBlock {
    std::uint32_t* pixels;
    std::size_t capacity;
    bool in_use;
};

std::vector<BlackBlock>& black_blocks()
{
    static auto* blocks = new std::vector<BlackBlock>;  // never destroyed: frames are freed at exit
    return *blocks;
}

}  // namespace

std::uint32_t* allocate_black(std::size_t count)
{
    for (BlackBlock& b : black_blocks()) {
        if (b.in_use || b.capacity < count) continue;
        b.in_use = true;
        std::fill_n(b.pixels, count, 0u);
        return b.pixels;
    }
    constexpr std::size_t align = 16;  // the break stays aligned for the allocator
    if (count > (static_cast<std::size_t>(INTPTR_MAX) - align) / sizeof(std::uint32_t)) return nullptr;
    const std::size_t bytes = (count * sizeof(std::uint32_t) + align - 1) / align * align;
    void* memory = ::sbrk(static_cast<intptr_t>(bytes));
    if (memory == reinterpret_cast<void*>(-1)) return nullptr;
    black_blocks().push_back({static_cast<std::uint32_t*>(memory), count, true});
    return static_cast<std::uint32_t*>(memory);
}

void free_black(std::uint32_t* pixels)
{
    for (BlackBlock& b : black_blocks())
        if (b.pixels == pixels) b.in_use = false;
}

void close_window()
{
    web::state().open = false;
    input::release_all();
    js_close_canvas();
}

std::int64_t now_us() { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

void wait_us(std::int64_t microseconds)
{
    web::show_screen();
    js_wait(static_cast<double>(std::max<std::int64_t>(microseconds, 0)) / 1000.0, 0);
    web::state().last_yield_ms = emscripten_get_now();
}

// The page's events run only while the program waits, so input is always posted "later": the
// page wakes the wait when it posts anything. A finger or pad about to walk ends it on time.
void idle_wait(std::uint64_t, std::int64_t)
{
    web::show_screen();
    const auto hold = input::next_hold_us();
    js_wait(hold ? std::max(1.0, static_cast<double>(*hold) / 1000.0) : 0, 1);
    web::state().last_yield_ms = emscripten_get_now();
}

void pump()
{
    if (emscripten_get_now() - web::state().last_yield_ms >= web::max_busy_ms) web::wait_ms(0);
}

}  // namespace plat::backend
