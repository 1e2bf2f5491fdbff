// The browser backend: the window is the page's <canvas>, presented a rectangle at a time with
// putImageData; the page's events (glue.js) call the exported functions below, which only queue
// input and wake a waiting program.
#include "backend.h"

#include "core.h"
#include "graphics.h"
#include "input_queue.h"
#include "web.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// clang-format off
EM_JS(void, js_open_canvas, (int width, int height), { Qirn.openCanvas(width, height); });
EM_JS(void, js_close_canvas, (), { Qirn.closeCanvas(); });
EM_JS(void, js_put, (const void* rgba, int left, int top, int width, int height),
      { Qirn.put(rgba, left, top, width, height); });
// Resolves after `ms`; with until_input, when input arrives (or after a second at the latest).
EM_ASYNC_JS(void, js_wait, (double ms, int until_input), { await Qirn.wait(ms, until_input); });
EM_JS(char*, js_take_dropped, (), {
    const path = Qirn.takeDropped();
    return path === null ? 0 : allocateUTF8(path);
});
// clang-format on

namespace plat::web {
namespace {

struct State {
    bool open = false;
    bool last_present_changed = true;  // the last present showed something new
    double last_yield_ms = 0;
    std::vector<std::uint8_t> rgba;  // scratch: one rectangle as the canvas wants it
    std::array<bool, 256> held{};
    double last_pointer_x = 0, last_pointer_y = 0;
};

State& state()
{
    static State s;
    return s;
}

bool any_key_held()
{
    const auto& held = state().held;
    return std::any_of(held.begin(), held.end(), [](bool h) { return h; });
}

short to_short(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }

void push(unsigned short kind, int x, int y, short wheel = 0, unsigned char vk = 0)
{
    input_queue().push(ExMessage{.message = kind, .x = to_short(x), .y = to_short(y), .wheel = wheel, .vkcode = vk});
}

// Longest stretch the program runs without letting the page's events in: a loop that never
// pauses (a key held against a wall) must still see the key's release.
constexpr double max_busy_ms = 25;

}  // namespace

bool key_held(int vk)
{
    return vk > 0 && vk < 256 && state().held[static_cast<std::size_t>(vk)];
}

void release_all_keys() { state().held.fill(false); }

std::string take_dropped_file()
{
    char* path = js_take_dropped();
    if (!path) return {};
    std::string result(path);
    std::free(path);
    return result;
}

void wait_ms(double milliseconds)
{
    js_wait(std::max(0.0, milliseconds), 0);
    state().last_yield_ms = emscripten_get_now();
}

}  // namespace plat::web

// ---- called by the page (glue.js) ----

extern "C" {

// A pointer message in canvas pixels: kind is a WM_* mouse message.
EMSCRIPTEN_KEEPALIVE void qirn_web_pointer(int kind, int x, int y, int wheel)
{
    auto& s = plat::web::state();
    if (kind == WM_MOUSEMOVE) {
        s.last_pointer_x = x;
        s.last_pointer_y = y;
    }
    plat::web::push(static_cast<unsigned short>(kind), x, y, plat::web::to_short(wheel));
}

EMSCRIPTEN_KEEPALIVE void qirn_web_key(int vk, int down)
{
    if (vk <= 0 || vk >= 256) return;
    plat::web::state().held[static_cast<std::size_t>(vk)] = down != 0;
    plat::web::push(down ? WM_KEYDOWN : WM_KEYUP, 0, 0, 0, static_cast<unsigned char>(vk));
}

// The page lost the focus: releases will not reach it, so every key counts as released.
EMSCRIPTEN_KEEPALIVE void qirn_web_blur() { plat::web::release_all_keys(); }

// A file dropped on the page opens as if it had been chosen through the side bar's "Open"
// button: the pointer goes there, presses, and returns to where it was.
EMSCRIPTEN_KEEPALIVE void qirn_web_click_open()
{
    constexpr int open_x = 860, open_y = 125;  // inside the side bar's "Open" button
    auto& s = plat::web::state();
    const int back_x = static_cast<int>(s.last_pointer_x), back_y = static_cast<int>(s.last_pointer_y);
    plat::web::push(WM_MOUSEMOVE, open_x, open_y);
    plat::web::push(WM_LBUTTONDOWN, open_x, open_y);
    plat::web::push(WM_LBUTTONUP, open_x, open_y);
    plat::web::push(WM_MOUSEMOVE, back_x, back_y);
}

}  // extern "C"

// ---- backend.h ----

namespace plat::backend {

bool open_window(int width, int height)
{
    if (width <= 0 || height <= 0) return false;
    js_open_canvas(width, height);
    web::state().open = true;
    web::state().last_present_changed = true;
    return true;
}

void present(const std::uint32_t* pixels, int width, int height, const Rect* changed, int count)
{
    auto& s = web::state();
    s.last_present_changed = count > 0;
    if (!s.open) return;
    for (int i = 0; i < count; ++i) {
        const Rect r{std::max(changed[i].left, 0), std::max(changed[i].top, 0),
                     std::min(changed[i].right, width), std::min(changed[i].bottom, height)};
        if (r.left >= r.right || r.top >= r.bottom) continue;
        const int w = r.right - r.left, h = r.bottom - r.top;
        s.rgba.resize(static_cast<std::size_t>(w) * h * 4);
        std::uint8_t* out = s.rgba.data();
        // 0x00RRGGBB to the canvas's R, G, B, A bytes.
        for (int y = r.top; y < r.bottom; ++y) {
            const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width + r.left;
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = row[x];
                *out++ = static_cast<std::uint8_t>(p >> 16);
                *out++ = static_cast<std::uint8_t>(p >> 8);
                *out++ = static_cast<std::uint8_t>(p);
                *out++ = 0xFF;
            }
        }
        js_put(s.rgba.data(), r.left, r.top, w, h);
    }
}

void close_window()
{
    web::state().open = false;
    web::release_all_keys();
    js_close_canvas();
}

std::int64_t now_us() { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

void wait_us(std::int64_t microseconds)
{
    // The frame loops flush and wait here. When the last frame changed nothing, no message is
    // queued and no key is held, the next frame would draw the same again: sleep until input.
    auto& s = web::state();
    const bool idle = !s.last_present_changed && input_queue().size() == 0 && !web::any_key_held();
    js_wait(static_cast<double>(std::max<std::int64_t>(microseconds, 0)) / 1000.0, idle ? 1 : 0);
    s.last_yield_ms = emscripten_get_now();
}

void pump()
{
    if (emscripten_get_now() - web::state().last_yield_ms >= web::max_busy_ms) web::wait_ms(0);
}

}  // namespace plat::backend
