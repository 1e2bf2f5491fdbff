// The program's input state, shared by every backend: held keys with every press counted, the
// four direction keys by label and by place, touch gestures, the pointer leaving the picture, and
// the wait for input when the program is idle.
//
// A backend only posts what the system tells it (post_key, post_mouse, post_touch, release_all)
// from whatever thread it receives it on; the game reads the result through sys::key_down and
// peekmessage on its main thread.
//
// Owned by: platform core. Thread-safe.
#pragma once

#include "viewport.h"

#include <cstdint>
#include <optional>
#include <string>

namespace plat::input {

// Where a key sits on the keyboard, whatever the layout prints on it: the four keys of the
// W, A, S, D places and the four arrow keys.
enum class Place : unsigned char { other, w, a, s, d, up, left, down, right };

struct Key {
    int id = 0;  // the backend's identity of the physical key (scan code, key code...)
    Place place = Place::other;
    char32_t label = 0;  // what the key types on the current layout, lower case; 0 for none
    int vk = 0;          // the system's virtual-key code for key messages, 0 for none
};

// The direction key ('W', 'A', 'S' or 'D') that a key moves by, or 0. A key that types w, a, s
// or d moves by its letter; any other key in one of the W/A/S/D places or an arrow key moves by
// its place. So the keys labelled W, A, S, D always work, the keys in their places work on any
// layout, and no key ever stands for two directions.
int direction_of(const Key& key);

// A key went down or up. A press while the key is already down (auto-repeat) is no new press.
void post_key(const Key& key, bool down);

// Every key counts as released: the window or page lost the focus, or a dialog takes the keys.
// Presses already made still count.
void release_all();

// True while the key with this virtual-key code is held, and once for every press that was not
// yet seen this way, so a press shorter than the program's pause still counts. 'W', 'A', 'S' and
// 'D' stand for the four directions (direction_of).
bool key_down(int vk);

// A frame was shown. When the program asked for no key since the frame before, it is on a
// screen that does not read keys (the rules, say): the presses made meanwhile are dropped, so
// that they do not walk the figure once the screen closes.
void frame_shown();
// At most this many presses of one direction wait to be seen; more are dropped.
inline constexpr int max_waiting_presses = 16;

// A mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN, ...) at canvas pixel `at`, or with `at` empty
// beside the picture (a bar around it). A move into a bar is a move to a point outside every
// button, once; presses and the wheel there are dropped; releases are always delivered.
void post_mouse(unsigned short kind, std::optional<Point> at, int wheel = 0);
// Where a move into a bar puts the pointer: left of and above the picture.
inline constexpr Point nowhere{-1, -1};

// Touch on the picture, in canvas pixels (possibly outside it while a finger moves). One finger
// is followed at a time; others are ignored. A swipe of swipe_distance or more in one of the four
// directions presses that direction's key until the finger lifts (one step for a short swipe,
// walking while it is held); a touch that lifts before that is a tap: a move there, a left press
// and its release.
enum class TouchPhase { begin, move, end, cancel };
void post_touch(TouchPhase phase, int finger, double x, double y);
inline constexpr double swipe_distance = 30;

// Whether any key is held, any press waits to be seen or a handed-in file waits to be taken:
// the program has something to do besides waiting for input.
bool anything_waiting();

// A file was handed to the program (dropped on the window or page): it waits for
// sys::take_handed_file, replacing one not yet taken, and wakes a program waiting for input.
void hand_in_file(std::string path);
// Takes the waiting file's path ("" for none).
std::string take_handed_file();

// Counts every post above; a waiter compares it with the count it saw before deciding to wait.
std::uint64_t posted_count();
// Blocks until something is posted after `since` (a posted_count value) or max_us has passed.
void wait_for_post(std::uint64_t since, std::int64_t max_us);

// The program is ending: every later post (and every other call here) waits until the process is
// gone, so no thread delivers input into state that is going away. Called by sys::end_program.
void stop();

// Forgets every key, finger and pointer state, as at program start (for tests).
void reset();

}  // namespace plat::input
