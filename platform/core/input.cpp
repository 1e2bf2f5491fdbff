#include "input.h"

#include "backend.h"
#include "graphics.h"
#include "input_queue.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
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

// One direction: the physical keys holding it down, and the presses not yet seen. A press is one
// step; the direction walks (key_down holds) only once it has been held for walk_delay_us, so a
// press at human speed (60 to 200 ms) is never taken for a walk by the frame after its step's
// pause.
struct Direction {
    std::vector<int> held;           // ids of the keys down
    int presses = 0;                 // presses not yet seen by key_down
    std::int64_t held_since_us = 0;  // when the first of `held` went down
    bool walking = false;            // held long enough, or by a walking finger
};

// A direction stepped by a finger: walking (its key held) once the finger has rested for
// hold_delay_us after its step.
struct Hold {
    int direction = -1;             // index into `directions`; -1 for none
    std::int64_t rest_since_us = 0;  // when it last came to rest
    bool walking = false;
};

// The finger that gestures, while it touches.
struct Finger {
    bool active = false;
    bool cancelled = false;  // a second finger came: nothing more until every finger is up
    int id = 0;
    bool on_picture = true;             // it went down on the picture
    double start_x = 0, start_y = 0;    // where it touched down
    double rest_x = 0, rest_y = 0;      // where it last came to rest
    double anchor_x = 0, anchor_y = 0;  // where the walk's direction was last confirmed
    Hold hold;
};

struct State {
    std::mutex mutex;
    std::condition_variable posted;
    std::uint64_t post_count = 0;

    std::array<Direction, 4> keys;
    std::array<std::vector<int>, 256> other_held;  // by virtual-key code: ids of the keys down
    std::array<int, 256> pressed{};                // by virtual-key code: presses not yet seen by key_pressed
    std::deque<int> actions;                       // actions asked for, not yet taken
    bool asked = false;  // key_down, key_pressed or take_action was called since the last frame
    std::uint64_t actions_asked = 0;  // take_action calls so far
    bool actions_asked_in_frame = false;  // take_action was called since the last frame
    bool taking_actions = false;          // ... and in the frame before that

    bool pointer_inside = false;
    Finger finger;
    int other_fingers = 0;  // fingers down besides the one followed
    int pad = -1;           // the direction the pad holds, as an index into `directions`; -1 for none
    std::uint64_t touches_begun = 0;  // fingers gone down and pad presses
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

// Records a key going down or up at `now` under the lock; a direction pressed `walking` walks at
// once (a finger that rested). Returns whether the key's state changed.
bool set_key(State& s, const Key& key, bool down, std::int64_t now, bool walking = false)
{
    const int d = direction_index(direction_of(key));
    std::vector<int>* held = nullptr;
    if (d >= 0)
        held = &s.keys[static_cast<std::size_t>(d)].held;
    else if (key.vk > 0 && key.vk < 256)
        held = &s.other_held[static_cast<std::size_t>(key.vk)];
    if (down && key.vk > 0 && key.vk < 256) {
        const bool repeat = held && std::find(held->begin(), held->end(), key.id) != held->end();
        int& count = s.pressed[static_cast<std::size_t>(key.vk)];
        if (!repeat) count = std::min(count + 1, max_waiting_presses);
    }
    if (!down) {
        // Released wherever it was pressed: the layout or the modifiers may name it otherwise now.
        bool was_down = false;
        for (Direction& other : s.keys) {
            was_down |= remove_id(other.held, key.id);
            if (other.held.empty()) other.walking = false;
        }
        for (auto& ids : s.other_held)
            was_down |= remove_id(ids, key.id);
        return was_down || !held;
    }
    if (!held) return true;  // a key the program cannot ask about: only its message counts
    if (std::find(held->begin(), held->end(), key.id) != held->end()) return false;  // repeat
    held->push_back(key.id);
    if (d >= 0) {
        Direction& direction = s.keys[static_cast<std::size_t>(d)];
        if (held->size() == 1) direction.held_since_us = now;
        direction.walking |= walking;
        direction.presses = std::min(direction.presses + 1, max_waiting_presses);
    }
    return true;
}

int dominant_direction(double dx, double dy)
{
    if (std::abs(dx) >= std::abs(dy)) return dx < 0 ? 1 : 3;  // A or D
    return dy < 0 ? 0 : 2;                                    // W or S
}

// The keys a finger and the pad hold, apart from every real key and from each other.
Key swipe_key(int direction, int source)
{
    constexpr Place places[4] = {Place::up, Place::left, Place::down, Place::right};
    return Key{-1000 * (source + 1) - direction, places[direction], 0, 0};
}

constexpr int finger_source = 0, pad_source = 1;

// One step its way: a press and release, so that the press counts however short it was.
void step(State& s, int direction, int source, std::int64_t now)
{
    set_key(s, swipe_key(direction, source), true, now);
    set_key(s, swipe_key(direction, source), false, now);
}

// Under the lock: a direction held long enough, and a finger that has rested long enough, start
// walking; that counts as a post, so a program waiting for input goes on.
void start_due_walks(State& s, std::int64_t now)
{
    bool started = false;
    for (Direction& d : s.keys) {
        if (d.held.empty() || d.walking || now - d.held_since_us < walk_delay_us) continue;
        d.walking = true;
        started = true;
    }
    Hold& h = s.finger.hold;
    if (s.finger.active && !s.finger.cancelled && h.direction >= 0 && !h.walking &&
        now - h.rest_since_us >= hold_delay_us) {
        h.walking = true;
        set_key(s, swipe_key(h.direction, finger_source), true, now, true);
        started = true;
    }
    if (started) notify(s);
}

std::optional<std::int64_t> next_hold(const State& s, std::int64_t now)
{
    std::optional<std::int64_t> next;
    const auto consider = [&](std::int64_t due) {
        const std::int64_t left = std::max<std::int64_t>(due - now, 0);
        if (!next || left < *next) next = left;
    };
    for (const Direction& d : s.keys)
        if (!d.held.empty() && !d.walking) consider(d.held_since_us + walk_delay_us);
    const Hold& h = s.finger.hold;
    if (s.finger.active && !s.finger.cancelled && h.direction >= 0 && !h.walking)
        consider(h.rest_since_us + hold_delay_us);
    return next;
}

void finger_moved(State& s, double x, double y, std::int64_t now)
{
    Finger& f = s.finger;
    if (std::hypot(x - f.rest_x, y - f.rest_y) > rest_distance) {
        f.rest_x = x;
        f.rest_y = y;
        f.hold.rest_since_us = now;
    }
    if (f.hold.direction < 0) {
        // Not yet a swipe: the step comes once the finger is swipe_distance from where it began.
        const double dx = x - f.start_x, dy = y - f.start_y;
        if (std::max(std::abs(dx), std::abs(dy)) < swipe_distance) return;
        f.hold.direction = dominant_direction(dx, dy);
        f.hold.rest_since_us = now;
        f.rest_x = f.anchor_x = x;
        f.rest_y = f.anchor_y = y;
        step(s, f.hold.direction, finger_source, now);
        notify(s);
        return;
    }
    if (!f.hold.walking) return;  // after the step and before walking, moves add nothing
    const double dx = x - f.anchor_x, dy = y - f.anchor_y;
    if (std::max(std::abs(dx), std::abs(dy)) < swipe_distance) return;
    f.anchor_x = x;
    f.anchor_y = y;
    const int direction = dominant_direction(dx, dy);
    if (direction == f.hold.direction) return;
    set_key(s, swipe_key(f.hold.direction, finger_source), false, now);
    set_key(s, swipe_key(direction, finger_source), true, now, true);
    f.hold.direction = direction;
    notify(s);
}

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
    const std::int64_t now = backend::now_us();
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!set_key(s, key, down, now)) return;
    if (key.vk > 0 && key.vk < 256) push_message(down ? WM_KEYDOWN : WM_KEYUP, 0, 0, 0, key.vk);
    notify(s);
}

void release_all()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& d : s.keys) {
        d.held.clear();
        d.walking = false;
    }
    for (auto& ids : s.other_held)
        ids.clear();
    s.finger = Finger{};
    s.other_fingers = 0;
    s.pad = -1;
    notify(s);
}

bool key_down(int vk)
{
    backend::pump();
    const std::int64_t now = backend::now_us();
    State& s = state();
    std::lock_guard lock(s.mutex);
    start_due_walks(s, now);
    s.asked = true;
    const int d = direction_index(vk);
    if (d < 0) return vk > 0 && vk < 256 && !s.other_held[static_cast<std::size_t>(vk)].empty();
    Direction& key = s.keys[static_cast<std::size_t>(d)];
    if (key.presses > 0) {
        --key.presses;
        return true;
    }
    return key.walking;
}

bool key_held(int vk)
{
    backend::pump();
    State& s = state();
    std::lock_guard lock(s.mutex);
    const int d = direction_index(vk);
    if (d >= 0) return !s.keys[static_cast<std::size_t>(d)].held.empty();
    return vk > 0 && vk < 256 && !s.other_held[static_cast<std::size_t>(vk)].empty();
}

void frame_shown()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.asked) {
        for (Direction& key : s.keys)
            key.presses = 0;
        s.pressed.fill(0);
        s.actions.clear();
    }
    s.asked = false;
    s.taking_actions = s.actions_asked_in_frame;
    s.actions_asked_in_frame = false;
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

void post_touch(TouchPhase phase, int finger, double x, double y, bool on_picture)
{
    const std::int64_t now = backend::now_us();
    State& s = state();
    std::lock_guard lock(s.mutex);
    Finger& f = s.finger;
    if (phase == TouchPhase::begin) {
        if (!f.active || f.id != finger) ++s.touches_begun;
        if (!f.active) {
            f = Finger{};
            f.active = true;
            f.id = finger;
            f.on_picture = on_picture;
            f.start_x = f.rest_x = f.anchor_x = x;
            f.start_y = f.rest_y = f.anchor_y = y;
            f.hold.rest_since_us = now;
            return;
        }
        if (f.id == finger) return;
        // A second finger (a pinch, a palm): the gesture ends here, without a tap or a walk.
        ++s.other_fingers;
        if (!f.cancelled) {
            f.cancelled = true;
            if (f.hold.walking) set_key(s, swipe_key(f.hold.direction, finger_source), false, now);
            f.hold = Hold{};
            notify(s);
        }
        return;
    }
    if (!f.active) return;
    if (f.id != finger) {
        if (phase != TouchPhase::move && s.other_fingers > 0) --s.other_fingers;
        if (s.other_fingers == 0 && f.cancelled && f.id < 0) f = Finger{};
        return;
    }
    if (phase == TouchPhase::move) {
        if (!f.cancelled) finger_moved(s, x, y, now);
        return;
    }

    const Finger ended = f;
    f = Finger{};
    if (ended.cancelled) {
        // The other fingers still down stay ignored: the gesture is over only when all are up.
        if (s.other_fingers > 0) {
            f.active = true;
            f.cancelled = true;
            f.id = -1;
        }
        return;
    }
    if (ended.hold.walking) {
        set_key(s, swipe_key(ended.hold.direction, finger_source), false, now);
    } else if (ended.hold.direction < 0 && phase == TouchPhase::end && ended.on_picture) {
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

void post_pad(int direction, bool down)
{
    const int d = direction_index(direction);
    if (d < 0) return;
    const std::int64_t now = backend::now_us();
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!down && s.pad != d) return;
    if (s.pad >= 0) set_key(s, swipe_key(s.pad, pad_source), false, now);
    s.pad = down ? d : -1;
    if (down) {
        set_key(s, swipe_key(d, pad_source), true, now);
        ++s.touches_begun;
    }
    notify(s);
}

std::optional<std::int64_t> next_hold_us()
{
    const std::int64_t now = backend::now_us();
    State& s = state();
    std::lock_guard lock(s.mutex);
    start_due_walks(s, now);
    return next_hold(s, now);
}

bool anything_waiting()
{
    const std::int64_t now = backend::now_us();
    State& s = state();
    std::lock_guard lock(s.mutex);
    start_due_walks(s, now);
    if (!s.handed_file.empty() || !s.actions.empty()) return true;
    // A direction held but not yet walking has nothing to do before its walk is due (next_hold_us).
    for (const auto& d : s.keys)
        if (d.walking || d.presses > 0) return true;
    for (const auto& ids : s.other_held)
        if (!ids.empty()) return true;
    return false;
}

void post_action(int index)
{
    if (index < 0) return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (static_cast<int>(s.actions.size()) >= max_waiting_actions) return;
    s.actions.push_back(index);
    notify(s);
}

int take_action()
{
    backend::pump();
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.asked = true;
    ++s.actions_asked;
    s.actions_asked_in_frame = true;
    if (s.actions.empty()) return -1;
    const int index = s.actions.front();
    s.actions.pop_front();
    return index;
}

std::uint64_t actions_asked()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.actions_asked;
}

bool taking_actions()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.taking_actions;
}

bool key_pressed(int vk)
{
    backend::pump();
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.asked = true;
    if (vk <= 0 || vk >= 256) return false;
    int& count = s.pressed[static_cast<std::size_t>(vk)];
    if (count == 0) return false;
    --count;
    return true;
}

std::uint64_t touches_begun()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.touches_begun;
}

Waiting waiting()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    Waiting w;
    for (std::size_t d = 0; d < s.keys.size(); ++d)
        w.directions[d] = s.keys[d].presses;
    w.keys = s.pressed;
    w.actions = s.actions.size();
    return w;
}

void drop_since(const Waiting& before)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (std::size_t d = 0; d < s.keys.size(); ++d)
        s.keys[d].presses = std::min(s.keys[d].presses, before.directions[d]);
    for (std::size_t k = 0; k < s.pressed.size(); ++k)
        s.pressed[k] = std::min(s.pressed[k], before.keys[k]);
    if (s.actions.size() > before.actions) s.actions.resize(before.actions);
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
    const std::int64_t end = backend::now_us() + std::max<std::int64_t>(max_us, 0);
    std::unique_lock lock(s.mutex);
    for (;;) {
        const std::int64_t now = backend::now_us();
        start_due_walks(s, now);
        if (s.post_count != since || now >= end) return;
        std::int64_t wait = end - now;
        if (const auto hold = next_hold(s, now)) wait = std::min(wait, std::max<std::int64_t>(*hold, 1));
        s.posted.wait_for(lock, std::chrono::microseconds(wait), [&] { return s.post_count != since; });
    }
}

void stop() { state().mutex.lock(); }  // never unlocked: the process ends

void reset()
{
    reset_play_clock();
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& d : s.keys)
        d = Direction{};
    for (auto& ids : s.other_held)
        ids.clear();
    s.pressed.fill(0);
    s.actions.clear();
    s.asked = false;
    s.actions_asked = 0;
    s.actions_asked_in_frame = false;
    s.taking_actions = false;
    s.pointer_inside = false;
    s.finger = Finger{};
    s.other_fingers = 0;
    s.pad = -1;
    s.touches_begun = 0;
    s.handed_file.clear();
    notify(s);
}

}  // namespace plat::input

// The facade's momentary key state and handed-in files are the shared ones on every backend.
namespace sys {

bool key_down(int vk) { return plat::input::key_down(vk); }

bool key_held(int vk) { return plat::input::key_held(vk); }

bool key_pressed(int vk) { return plat::input::key_pressed(vk); }

int take_action() { return plat::input::take_action(); }

std::uint64_t touches_begun() { return plat::input::touches_begun(); }

std::string take_handed_file() { return plat::input::take_handed_file(); }

}  // namespace sys
