#include "input.h"

#include "backend.h"
#include "graphics.h"
#include "input_queue.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace plat::input {
namespace {

constexpr int directions[4] = {'W', 'A', 'S', 'D'};

int direction_index(int vk)
{
    for (int i = 0; i < 4; ++i)
        if (directions[i] == vk) return i;
    return -1;
}

// One direction: the physical keys holding it down, and the presses not yet seen.
struct Direction {
    std::vector<int> held;  // ids of the keys down
    int presses = 0;        // presses not yet seen by key_down
};

// The finger that gestures, while it touches.
struct Finger {
    bool active = false;
    int id = 0;
    double start_x = 0, start_y = 0;    // where it touched down
    double anchor_x = 0, anchor_y = 0;  // where the current direction was last confirmed
    int direction = -1;                 // index into `directions` while a swipe presses a key
};

struct State {
    std::mutex mutex;
    std::condition_variable posted;
    std::uint64_t post_count = 0;

    std::array<Direction, 4> keys;
    std::array<std::vector<int>, 256> other_held;  // by virtual-key code: ids of the keys down
    bool asked = false;                            // key_down was called since the last frame

    bool pointer_inside = false;
    Finger finger;
    std::string handed_file;  // "" for none
};

// Written by the threads that deliver input, so it lives until the process ends: never destroyed.
State& state()
{
    static State* const s = new State;
    return *s;
}

short clamp_short(double v) { return static_cast<short>(std::clamp(std::floor(v), -32768.0, 32767.0)); }

void push_message(unsigned short kind, double x, double y, int wheel = 0, int vk = 0)
{
    ExMessage m;
    m.message = kind;
    m.x = clamp_short(x);
    m.y = clamp_short(y);
    m.wheel = static_cast<short>(std::clamp(wheel, -32768, 32767));
    m.vkcode = static_cast<unsigned char>(vk);
    input_queue().push(m);
}

// Called with the lock held: wakes a program waiting for input.
void notify(State& s)
{
    ++s.post_count;
    s.posted.notify_all();
}

bool remove_id(std::vector<int>& ids, int id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return false;
    ids.erase(it);
    return true;
}

// Records a key going down or up under the lock. Returns whether the key's state changed.
bool set_key(State& s, const Key& key, bool down)
{
    const int d = direction_index(direction_of(key));
    std::vector<int>* held = nullptr;
    if (d >= 0)
        held = &s.keys[static_cast<std::size_t>(d)].held;
    else if (key.vk > 0 && key.vk < 256)
        held = &s.other_held[static_cast<std::size_t>(key.vk)];
    if (!down) {
        // Released wherever it was pressed: the layout or the modifiers may name it otherwise now.
        bool was_down = false;
        for (Direction& other : s.keys)
            was_down |= remove_id(other.held, key.id);
        for (auto& ids : s.other_held)
            was_down |= remove_id(ids, key.id);
        return was_down || !held;
    }
    if (!held) return true;  // a key the program cannot ask about: only its message counts
    if (std::find(held->begin(), held->end(), key.id) != held->end()) return false;  // repeat
    held->push_back(key.id);
    if (d >= 0) {
        int& presses = s.keys[static_cast<std::size_t>(d)].presses;
        presses = std::min(presses + 1, max_waiting_presses);
    }
    return true;
}

int dominant_direction(double dx, double dy)
{
    if (std::abs(dx) >= std::abs(dy)) return dx < 0 ? 1 : 3;  // A or D
    return dy < 0 ? 0 : 2;                                    // W or S
}

Key swipe_key(int direction)
{
    constexpr Place places[4] = {Place::up, Place::left, Place::down, Place::right};
    return Key{-1000 - direction, places[direction], 0, 0};
}

void swipe_press(State& s, int direction, bool down) { set_key(s, swipe_key(direction), down); }

}  // namespace

int direction_of(const Key& key)
{
    switch (key.label) {
    case U'w': return 'W';
    case U'a': return 'A';
    case U's': return 'S';
    case U'd': return 'D';
    default: break;
    }
    switch (key.place) {
    case Place::w:
    case Place::up: return 'W';
    case Place::a:
    case Place::left: return 'A';
    case Place::s:
    case Place::down: return 'S';
    case Place::d:
    case Place::right: return 'D';
    case Place::other: break;
    }
    return 0;
}

void post_key(const Key& key, bool down)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!set_key(s, key, down)) return;
    if (key.vk > 0 && key.vk < 256) push_message(down ? WM_KEYDOWN : WM_KEYUP, 0, 0, 0, key.vk);
    notify(s);
}

void release_all()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& d : s.keys)
        d.held.clear();
    for (auto& ids : s.other_held)
        ids.clear();
    s.finger = Finger{};
    notify(s);
}

bool key_down(int vk)
{
    backend::pump();
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.asked = true;
    const int d = direction_index(vk);
    if (d < 0) return vk > 0 && vk < 256 && !s.other_held[static_cast<std::size_t>(vk)].empty();
    Direction& key = s.keys[static_cast<std::size_t>(d)];
    if (key.presses > 0) {
        --key.presses;
        return true;
    }
    return !key.held.empty();
}

void frame_shown()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.asked)
        for (Direction& key : s.keys)
            key.presses = 0;
    s.asked = false;
}

void post_mouse(unsigned short kind, std::optional<Point> at, int wheel)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (at) {
        s.pointer_inside = true;
        push_message(kind, at->x, at->y, wheel);
    } else if (kind == WM_MOUSEMOVE) {
        if (!s.pointer_inside) return;
        s.pointer_inside = false;
        push_message(kind, nowhere.x, nowhere.y);
    } else if (kind == WM_LBUTTONUP || kind == WM_RBUTTONUP) {
        push_message(kind, nowhere.x, nowhere.y);
    } else {
        return;
    }
    notify(s);
}

void post_touch(TouchPhase phase, int finger, double x, double y)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    Finger& f = s.finger;
    if (phase == TouchPhase::begin) {
        if (f.active) return;
        f = Finger{true, finger, x, y, x, y, -1};
        return;
    }
    if (!f.active || f.id != finger) return;

    if (phase == TouchPhase::move) {
        const double dx = x - f.anchor_x, dy = y - f.anchor_y;
        if (std::max(std::abs(dx), std::abs(dy)) < swipe_distance) {
            return;
        }
        const int direction = dominant_direction(dx, dy);
        if (direction != f.direction) {
            if (f.direction >= 0) swipe_press(s, f.direction, false);
            swipe_press(s, direction, true);
            f.direction = direction;
            notify(s);
        }
        f.anchor_x = x;
        f.anchor_y = y;
        return;
    }

    const Finger ended = f;
    f = Finger{};
    if (ended.direction >= 0) {
        swipe_press(s, ended.direction, false);
    } else if (phase == TouchPhase::end) {
        // A tap: the game hit-tests presses at the last pointer move.
        const Point p{static_cast<int>(std::floor(ended.start_x)),
                      static_cast<int>(std::floor(ended.start_y))};
        push_message(WM_MOUSEMOVE, p.x, p.y);
        push_message(WM_LBUTTONDOWN, p.x, p.y);
        push_message(WM_LBUTTONUP, p.x, p.y);
        s.pointer_inside = true;
    }
    notify(s);
}

bool anything_waiting()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.handed_file.empty()) return true;
    for (const auto& d : s.keys)
        if (!d.held.empty() || d.presses > 0) return true;
    for (const auto& ids : s.other_held)
        if (!ids.empty()) return true;
    return false;
}

void hand_in_file(std::string path)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.handed_file = std::move(path);
    notify(s);
}

std::string take_handed_file()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.handed_file, std::string());
}

std::uint64_t posted_count()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.post_count;
}

void wait_for_post(std::uint64_t since, std::int64_t max_us)
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.posted.wait_for(lock, std::chrono::microseconds(std::max<std::int64_t>(max_us, 0)),
                      [&] { return s.post_count != since; });
}

void stop() { state().mutex.lock(); }  // never unlocked: the process ends

void reset()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& d : s.keys)
        d = Direction{};
    for (auto& ids : s.other_held)
        ids.clear();
    s.asked = false;
    s.pointer_inside = false;
    s.finger = Finger{};
    s.handed_file.clear();
    notify(s);
}

}  // namespace plat::input

// The facade's momentary key state and handed-in files are the shared ones on every backend.
namespace sys {

bool key_down(int vk) { return plat::input::key_down(vk); }

std::string take_handed_file() { return plat::input::take_handed_file(); }

}  // namespace sys
