// The program's input state, shared by every backend: held keys with every press counted, the
// four direction keys by label and by place, a press as one step and a longer hold as a walk,
// touch gestures, the pointer leaving the picture, and the wait for input when the program is idle.
//
// A backend only posts what the system tells it (post_key, post_mouse, post_touch, post_pad,
// release_all) from whatever thread it receives it on; the game reads the result through
// sys::key_down and peekmessage on its main thread.
//
// Owned by: platform core. Thread-safe.
#pragma once

#include "viewport.h"

#include <array>
#include <cstddef>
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
// 'D' stand for the four directions (direction_of); a direction counts as held only once it has
// been held for walk_delay_us: its press is one step, and a press shorter than that is no more,
// however long the program's pause after the step.
bool key_down(int vk);
// How long a direction key (or the pad) is held before it walks.
inline constexpr std::int64_t walk_delay_us = 250'000;
// True while the key is down, from its press on, walking or not; counts no presses.
bool key_held(int vk);

// A frame was shown. When the program asked for no key and no action since the frame before, it
// is on a screen that does not read them (the rules, say): the presses and actions made meanwhile
// are dropped, so that they do not walk the figure or act once the screen closes.
void frame_shown();
// At most this many presses of one direction wait to be seen; more are dropped.
inline constexpr int max_waiting_presses = 16;

// A mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN, ...) at canvas pixel `at`, or with `at` empty
// beside the picture (a bar around it). A move into a bar is a move to a point outside every
// button, once; presses and the wheel there are dropped; releases are always delivered.
void post_mouse(unsigned short kind, std::optional<Point> at, int wheel = 0);
// Where a move into a bar puts the pointer: left of and above the picture.
inline constexpr Point nowhere{-1, -1};

// Touch, in canvas pixels (possibly outside the picture: a finger may start or slide beside it).
// One finger is followed at a time. A swipe is one step: the moment the finger has moved
// swipe_distance from where it went down, its direction is pressed once, the dominant one of
// that movement; whatever the finger does after that (a curled end, a slow finish) adds nothing.
// Once the finger, after its step, stays within rest_distance for hold_delay_us, its direction is
// held until it lifts (walking); while walking, a move of swipe_distance another way turns the
// walk. A second finger cancels the gesture: nothing more happens until every finger is up. A
// touch that lifts before it swiped is a tap: a move there, a left press and its release, when
// it began on the picture (`on_picture`); beside the picture it does nothing.
enum class TouchPhase { begin, move, end, cancel };
void post_touch(TouchPhase phase, int finger, double x, double y, bool on_picture = true);
inline constexpr double swipe_distance = 30;
inline constexpr double rest_distance = 15;
inline constexpr std::int64_t hold_delay_us = 300'000;

// A direction control on the screen (the page's pad) pressed or released: a direction key of its
// own, so one step at once, and walking once it has been held for walk_delay_us, until it is
// released. Another direction pressed meanwhile takes over. `direction` is 'W', 'A', 'S' or 'D'.
void post_pad(int direction, bool down);

// Microseconds from now (on the backend's clock) until a held key, finger or pad starts to walk,
// or nothing when none waits for that. A wait for input ends by then at the latest.
std::optional<std::int64_t> next_hold_us();

// Whether any key is held (a direction: walking), any press or action waits to be seen or a
// handed-in file waits to be taken: the program has something to do besides waiting for input.
bool anything_waiting();

// A front end's control asked for the program's action `index` (sys::declare_actions): it waits
// for sys::take_action and wakes a program waiting for input. At most max_waiting_actions wait;
// more are dropped, and so are those made while the program takes none (frame_shown).
void post_action(int index);
inline constexpr int max_waiting_actions = 4;
// The next waiting action's index, or -1.
int take_action();
// How often the program has asked for an action (take_action) so far, and whether it asked in the
// frame shown last: while it asks none it is on a screen of its own (the rules, a countdown),
// which a front end may show in its own way. Texts said since the count last changed belong to
// what shows now.
std::uint64_t actions_asked();
bool taking_actions();

// True once for each press of the key with this virtual-key code not yet seen this way. Counted
// for every key that has a virtual-key code, at most max_waiting_presses of one key.
bool key_pressed(int vk);

// How many touches have begun (every finger that went down) and pad presses have been made since
// the start (sys::touches_begun).
std::uint64_t touches_begun();

// What waits to be seen at one moment: the presses of each direction (key_down) and of each key
// (key_pressed), and the actions asked for. A box or dialog takes this when it opens and, when it
// closes, drops what was pressed or asked for while it was open (drop_since): it was aimed at the
// box, or made while the program could not answer, and would act on the board behind it.
struct Waiting {
    std::array<int, 4> directions{};
    std::array<int, 256> keys{};
    std::size_t actions = 0;
};
Waiting waiting();
// Brings every count back down to what waited in `before` (nothing waits in a Waiting{}), and
// drops the actions asked for after it. Keys held stay held.
void drop_since(const Waiting& before);

// A file was handed to the program (dropped on the window or page): it waits for
// sys::take_handed_file, replacing one not yet taken, and wakes a program waiting for input.
void hand_in_file(std::string path);
// Takes the waiting file's path ("" for none).
std::string take_handed_file();

// Counts every post above; a waiter compares it with the count it saw before deciding to wait.
std::uint64_t posted_count();
// Blocks until something is posted after `since` (a posted_count value) or max_us has passed. A
// key, finger or pad that starts walking meanwhile (next_hold_us) counts as a post.
void wait_for_post(std::uint64_t since, std::int64_t max_us);

// The program is ending: every later post (and every other call here) waits until the process is
// gone, so no thread delivers input into state that is going away. Called by sys::end_program.
void stop();

// The window or page gained or lost the keyboard focus, or was shown or hidden (minimized, a
// hidden tab), as the system tells it; from any thread. The playing time (sys::play_clock_ms)
// runs only while the program is shown and has the focus or lost it less than focus_grace_us ago.
// Until a backend says otherwise the program counts as shown and focused.
void post_focus(bool focused);
void post_shown(bool shown);
inline constexpr std::int64_t focus_grace_us = 1'000'000;
// Forgets the playing time and counts the program as shown and focused (part of reset).
void reset_play_clock();

// Forgets every key, finger and pointer state, and the playing time, as at program start (for
// tests).
void reset();

}  // namespace plat::input
