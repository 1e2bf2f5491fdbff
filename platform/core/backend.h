// What a backend does (platform/headless, win32, gtk, web): the one list of the functions that are
// written once per backend, in the order a new backend would write them. Everything else, the
// drawing, the input state, showing the frame before the program blocks and the way out, is the
// core's and the same on every target.
//
// The headless backend (platform/headless/headless.cpp) is the smallest complete one; start a new
// backend from its shape.
//
// Owned by: platform. The core calls these functions from the game's main thread only.
//
// Linking: platform_core calls these functions and the backends call back into the core, so
// every backend is an OBJECT library whose objects each program links directly
// (platform/CMakeLists.txt).
#pragma once

#include "geometry.h"
#include "system.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::backend {

// --- 1. The window -------------------------------------------------------------------------

// Opens the window with a client area of width x height and starts its own thread, if it has
// one. False when no window could be opened. The window shows black until the first present.
bool open_window(int width, int height);

// Memory for `count` pixels, all black (0): memory that is zero without being written (fresh from
// the system) where the backend can have it, so that pixels never drawn on cost nothing. nullptr
// when there is no memory. Given back with free_black. The desktop backends share the calloc
// form (core/calloc_black.cpp).
std::uint32_t* allocate_black(std::size_t count);
void free_black(std::uint32_t* pixels);

// Shows the given rectangles of the framebuffer (0x00RRGGBB, row-major, width x height).
// Only the listed rectangles changed since the previous call.
void present(const std::uint32_t* pixels, int width, int height, const Rect* changed, int count);

// Closes the window and ends its thread.
void close_window();

// --- 2. Time -------------------------------------------------------------------------------

// Monotonic time in microseconds (virtual on the headless backend).
std::int64_t now_us();

// Pacing wait before the next display interval (virtual on the headless backend).
void wait_us(std::int64_t microseconds);

// The program has nothing to draw and no input is waiting: block until input is posted after
// `since` (plat::input::posted_count), for a second at most. A backend that cannot wait for input
// waits `pacing_us`, as wait_us does.
void idle_wait(std::uint64_t since, std::int64_t pacing_us);

// --- 3. Input ------------------------------------------------------------------------------
//
// Whatever thread the system delivers input on posts it to the shared input state (input.h:
// post_key, post_mouse, post_touch, release_all, hand_in_file); key state, the message queue and
// gestures are the core's. The close box, and the window destroyed from outside, end the program
// with sys::end_program(0); a lost connection to the display ends it with sys::end_program(1).

// Called by the core at the start of every graphics or input operation, so that a backend
// without a thread (headless) can deliver due input and run its probes.
void pump();

// --- 3b. What the program offers and says ----------------------------------------------------
//
// Called on the game's main thread, after pump. A backend without such controls or without an
// assistive technology to hand texts to keeps nothing.

// The program's actions (sys::declare_actions), to offer as controls of the backend's own; a
// control posts its action's index with plat::input::post_action.
void declare_actions(const std::vector<sys::Action>& actions);

// Hands one text to the platform's assistive technology (sys::say).
void say(std::string_view text);

// Whether the platform asks for more contrast (sys::high_contrast_preferred).
bool high_contrast_preferred();

// --- 4. Calls that block -------------------------------------------------------------------
//
// The core shows what was drawn before it calls any of these (sys::sleep_ms, sys::message_box,
// InputBox, sys::pick_folder, sys::save_file_name), so the window is up to date while the program
// waits; a backend only waits.

// Blocks the calling thread for the given time (virtual on the headless backend).
void sleep_ms(unsigned milliseconds);

// The message box of sys::message_box, without an owner window; the button pressed.
int message_box(std::string_view text, std::string_view caption, unsigned style);

// The modal text input box; true and the typed UTF-8 text on OK.
bool input_box(std::string& text, int maxcount, std::string_view prompt, std::string_view title,
               std::string_view default_text, int width, int height, bool only_ok);

// The folder picker and the save-file chooser of sys::pick_folder and sys::save_file_name.
std::string pick_folder(sys::PickerVariant variant);
std::string save_file_name(std::string_view filter, const std::string& default_extension);

}  // namespace plat::backend

// --- 5. The rest of the system facade ----------------------------------------------------------
//
// Declared in system.h, where the game sees them, and written once per backend (platform/posix
// holds the POSIX ones that the gtk and headless backends share): sys::program_path,
// sys::hide_console, sys::arguments, sys::start_detached, sys::change_directory, sys::open_file,
// sys::remove_file, sys::file_exists, sys::create_directories, sys::touch_screen, sys::unix_time,
// sys::set_title, sys::set_summary, sys::user_data_folder, sys::replace_file. The core has
// sys::key_down, sys::key_pressed, sys::take_action, sys::take_handed_file, sys::clock_ms,
// sys::end_program, the blocking calls above and the forwarding calls of 3b (sys::say,
// sys::declare_actions, sys::high_contrast_preferred).
//
// The installer's own calls (its command processor, the console's code page, short names, its
// command line, the checked file operations, the desktop folder) are no backend's: they are
// Windows only, in platform/win32/installer/installer_system.h.
