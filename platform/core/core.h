// What the shared canvas offers besides graphics.h: to backends, benchmarks and tests.
//
// Owned by: platform core. Called from the game's main thread only.
#pragma once

#include "png.h"

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// Frame pacing: FlushBatchDraw waits until 1/120 s has passed since the previous present.
// On by default; the idle-CPU benchmark turns it off for its busy baseline. The environment
// variable QIRN_NO_PACING=1, read at the first flush, turns it off as well.
void set_pacing(bool on);
bool pacing();
inline constexpr std::int64_t frame_interval_us = 1'000'000 / 120;

// Presents what was drawn but not yet shown, unless batch drawing is on. The core calls this
// before every blocking call (message box, dialogs, the input box: blocking.cpp, InputBox) so the
// window is up to date while the program waits.
void present_pending();

// Presents what was drawn but not yet shown, also during batch drawing. sys::sleep_ms calls it
// first: nothing else can show the frame while the program sleeps, and a step of the figure is
// to be seen at once, not after the pause that sets the walking pace.
void present_for_pause();

// Reads a whole file by UTF-8 path (through sys::open_file). Nothing on any failure.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path);

// The window's framebuffer as drawn so far (may be ahead of what was presented); empty before
// initgraph.
const std::uint32_t* framebuffer();
int framebuffer_width();
int framebuffer_height();

// Forgets the window, the settings, the batch state and the pacing switch (the environment is
// read again), as at program start. For tests that run several scenarios in one process;
// headless::install calls it.
void reset_canvas();

}  // namespace plat
