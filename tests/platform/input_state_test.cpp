// The shared input state: presses counted, keys by label and by place, touch gestures and the
// pointer leaving the picture. Time comes from the headless backend's virtual clock.
#include "graphics.h"
#include "headless.h"
#include "input.h"
#include "input_queue.h"
#include "system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using plat::input::Key;
using plat::input::Place;

class InputState : public testing::Test {
protected:
    void SetUp() override { headless::install({}); }

    static void wait(unsigned ms) { sys::sleep_ms(ms); }

    // The messages queued so far, as "kind@x,y" with kinds m (move), d (left down), u (left up).
    static std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        while (auto m = plat::input_queue().pop(EX_ALL)) {
            const char* kind = m->message == WM_MOUSEMOVE     ? "m"
                               : m->message == WM_LBUTTONDOWN ? "d"
                               : m->message == WM_LBUTTONUP   ? "u"
                                                              : "?";
            out.push_back(std::string(kind) + "@" + std::to_string(m->x) + "," + std::to_string(m->y));
        }
        return out;
    }
};

const Key w_key{17, Place::w, U'w', 'W'};
const Key d_key{32, Place::d, U'd', 'D'};

struct MappingCase {
    const char* name;
    Key key;
    int direction;
};

TEST(KeyMapping, LabelWinsOverPlace)
{
    const MappingCase cases[] = {
        {"W on a US layout", {17, Place::w, U'w', 'W'}, 'W'},
        {"the French Z in the W place", {17, Place::w, U'z', 'Z'}, 'W'},
        {"the French Q in the A place", {30, Place::a, U'q', 'Q'}, 'A'},
        {"the French A in the Q place moves by its letter", {16, Place::other, U'a', 'A'}, 'A'},
        {"the French W in the Z place moves by its letter", {44, Place::other, U'w', 'W'}, 'W'},
        {"a layout's S in the D place moves down, never right", {32, Place::d, U's', 'S'}, 'S'},
        {"a letter in the S place that is not WASD moves down", {31, Place::s, U'o', 'O'}, 'S'},
        {"arrow up", {103, Place::up, 0, 0x26}, 'W'},
        {"arrow left", {105, Place::left, 0, 0x25}, 'A'},
        {"arrow down", {108, Place::down, 0, 0x28}, 'S'},
        {"arrow right", {106, Place::right, 0, 0x27}, 'D'},
        {"any other key", {57, Place::other, U' ', 0x20}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::input::direction_of(c.key), c.direction) << c.name;
}

TEST_F(InputState, EveryPressCountsOnceAndHoldingCountsWhileHeld)
{
    // Three taps between two asks: three steps, then nothing.
    for (int k = 0; k < 3; ++k) {
        plat::input::post_key(d_key, true);
        wait(10);
        plat::input::post_key(d_key, false);
        wait(10);
    }
    EXPECT_TRUE(sys::key_down('D'));
    EXPECT_TRUE(sys::key_down('D'));
    EXPECT_TRUE(sys::key_down('D'));
    EXPECT_FALSE(sys::key_down('D'));
    EXPECT_FALSE(sys::key_down('W'));

    // A held key counts once for its press, then on every ask from the walk's delay on; its
    // auto-repeat adds no presses.
    plat::input::post_key(w_key, true);
    wait(100);
    plat::input::post_key(w_key, true);
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_FALSE(sys::key_down('W'));
    wait(150);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(sys::key_down('W'));
    plat::input::post_key(w_key, false);
    EXPECT_FALSE(sys::key_down('W'));
}

TEST_F(InputState, TwoKeysOfOneDirectionHoldItUntilBothAreUp)
{
    const Key arrow{103, Place::up, 0, 0x26};
    plat::input::post_key(w_key, true);
    plat::input::post_key(arrow, true);
    wait(250);
    plat::input::post_key(w_key, false);
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_TRUE(sys::key_down('W')) << "the arrow still holds it";
    plat::input::post_key(arrow, false);
    EXPECT_FALSE(sys::key_down('W'));
    // The walk's delay runs from the first key down; another key of the direction does not
    // start it again.
    plat::input::post_key(w_key, true);
    wait(200);
    plat::input::post_key(arrow, true);
    plat::input::post_key(w_key, false);
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_FALSE(sys::key_down('W'));
    wait(50);
    EXPECT_TRUE(sys::key_down('W'));
    plat::input::post_key(arrow, false);
}

TEST_F(InputState, AKeyIsReleasedByItsIdentityWhateverItTypesThen)
{
    plat::input::post_key(Key{17, Place::w, U'w', 'W'}, true);
    plat::input::post_key(Key{17, Place::w, U'z', 'Z'}, false);  // the layout changed meanwhile
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_FALSE(sys::key_down('W'));
}

TEST_F(InputState, LosingTheFocusReleasesButKeepsPressesAlreadyMade)
{
    plat::input::post_key(d_key, true);
    plat::input::release_all();
    EXPECT_TRUE(sys::key_down('D')) << "the press was made";
    EXPECT_FALSE(sys::key_down('D')) << "but the key is no longer held";
    plat::input::post_key(d_key, false);  // the late release changes nothing
    EXPECT_FALSE(sys::key_down('D'));
}

TEST_F(InputState, PressesMadeOnAScreenThatReadsNoKeysAreDropped)
{
    initgraph(900, 900);
    // Play: every frame asks for the keys, so a press waits however long the frame took.
    EXPECT_FALSE(sys::key_down('W'));
    plat::input::post_key(d_key, true);
    plat::input::post_key(d_key, false);
    FlushBatchDraw();
    wait(800);
    EXPECT_TRUE(sys::key_down('D'));
    FlushBatchDraw();
    // A screen that reads no keys: its frames drop the presses made meanwhile; a press after
    // its last frame still counts.
    plat::input::post_key(d_key, true);
    plat::input::post_key(d_key, false);
    FlushBatchDraw();
    FlushBatchDraw();
    plat::input::post_key(w_key, true);
    plat::input::post_key(w_key, false);
    EXPECT_FALSE(sys::key_down('D'));
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_FALSE(sys::key_down('W'));
    closegraph();
}

TEST_F(InputState, WaitingPressesAreBounded)
{
    EXPECT_FALSE(sys::key_down('D'));
    for (int k = 0; k < 40; ++k) {
        plat::input::post_key(d_key, true);
        plat::input::post_key(d_key, false);
    }
    int steps = 0;
    while (sys::key_down('D'))
        ++steps;
    EXPECT_EQ(steps, plat::input::max_waiting_presses);
}

TEST_F(InputState, OnlyDirectionAndVirtualKeysAreHeld)
{
    const Key space{57, Place::other, U' ', 0x20};
    plat::input::post_key(space, true);
    EXPECT_TRUE(sys::key_down(0x20));
    plat::input::post_key(space, false);
    EXPECT_FALSE(sys::key_down(0x20));
    ExMessage m;
    int downs = 0, ups = 0;
    while (peekmessage(&m, EX_KEY)) {
        downs += m.message == WM_KEYDOWN && m.vkcode == 0x20;
        ups += m.message == WM_KEYUP && m.vkcode == 0x20;
    }
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

TEST_F(InputState, KeyPressedSeesEveryPressOnceAndNoRepeat)
{
    const Key p_key{25, Place::other, U'p', 'P'};
    EXPECT_FALSE(sys::key_pressed('P'));
    plat::input::post_key(p_key, true);
    plat::input::post_key(p_key, true);  // auto-repeat: no new press
    EXPECT_TRUE(sys::key_down('P')) << "held, whatever key_pressed has seen";
    plat::input::post_key(p_key, false);
    plat::input::post_key(p_key, true);
    plat::input::post_key(p_key, false);
    EXPECT_TRUE(sys::key_pressed('P'));
    EXPECT_TRUE(sys::key_pressed('P'));
    EXPECT_FALSE(sys::key_pressed('P'));
    EXPECT_FALSE(sys::key_pressed('C')) << "another key was never pressed";
    // A direction key's presses are counted by its own code too, apart from the walk's.
    plat::input::post_key(d_key, true);
    plat::input::post_key(d_key, false);
    EXPECT_TRUE(sys::key_pressed('D'));
    EXPECT_TRUE(sys::key_down('D')) << "the walk still sees its press";
    EXPECT_FALSE(sys::key_pressed(0));
    EXPECT_FALSE(sys::key_pressed(300));

    for (int k = 0; k < 40; ++k) {
        plat::input::post_key(p_key, true);
        plat::input::post_key(p_key, false);
    }
    int seen = 0;
    while (sys::key_pressed('P'))
        ++seen;
    EXPECT_EQ(seen, plat::input::max_waiting_presses);
}

// What a box drops when it closes: the presses and actions made while it was open, not those that
// waited before it, and no key held stays released for it.
TEST_F(InputState, DropSinceForgetsOnlyWhatCameAfterTheMark)
{
    const Key p_key{33, Place::other, U'p', 'P'};
    plat::input::post_key(w_key, true);
    plat::input::post_key(w_key, false);
    plat::input::post_key(p_key, true);
    plat::input::post_key(p_key, false);
    plat::input::post_action(1);
    const plat::input::Waiting before = plat::input::waiting();
    for (int k = 0; k < 3; ++k) {
        plat::input::post_key(w_key, true);
        plat::input::post_key(w_key, false);
        plat::input::post_key(p_key, true);
        plat::input::post_key(p_key, false);
    }
    plat::input::post_key(d_key, true);  // held through the box
    plat::input::post_action(2);
    wait(300);  // the box stays open a while: D walks once it closes
    plat::input::drop_since(before);

    EXPECT_TRUE(sys::key_down('W')) << "the press from before the box";
    EXPECT_FALSE(sys::key_down('W')) << "the presses made while it was open";
    EXPECT_TRUE(sys::key_pressed('P'));
    EXPECT_FALSE(sys::key_pressed('P'));
    EXPECT_EQ(sys::take_action(), 1);
    EXPECT_EQ(sys::take_action(), -1);
    EXPECT_TRUE(sys::key_down('D')) << "a key held stays held";
    EXPECT_TRUE(sys::key_down('D'));
    plat::input::post_key(d_key, false);
    EXPECT_FALSE(sys::key_down('D')) << "its press was made while the box was open";

    // An empty mark drops every press and action that waits.
    plat::input::post_key(w_key, true);
    plat::input::post_key(w_key, false);
    plat::input::post_action(3);
    plat::input::drop_since({});
    EXPECT_FALSE(sys::key_down('W'));
    EXPECT_EQ(sys::take_action(), -1);
}

TEST_F(InputState, ActionsWaitInOrderAndAreDroppedWhereNoneIsTaken)
{
    initgraph(900, 900);
    EXPECT_EQ(sys::take_action(), -1);
    const std::uint64_t before = plat::input::posted_count();
    plat::input::post_action(3);
    plat::input::post_action(0);
    EXPECT_NE(plat::input::posted_count(), before) << "a waiter wakes";
    EXPECT_TRUE(plat::input::anything_waiting());
    FlushBatchDraw();  // the frame took actions: they still wait
    EXPECT_EQ(sys::take_action(), 3);
    EXPECT_EQ(sys::take_action(), 0);
    EXPECT_EQ(sys::take_action(), -1);
    EXPECT_FALSE(plat::input::anything_waiting());

    for (int k = 0; k < 10; ++k)
        plat::input::post_action(k);
    plat::input::post_action(-1);  // no action
    int waiting = 0;
    while (sys::take_action() >= 0)
        ++waiting;
    EXPECT_EQ(waiting, plat::input::max_waiting_actions);

    // A screen that takes no action: its frames drop those asked for meanwhile.
    FlushBatchDraw();
    plat::input::post_action(5);
    FlushBatchDraw();
    FlushBatchDraw();
    EXPECT_EQ(sys::take_action(), -1);
    closegraph();
}

// A finger's path: straight pieces, each walked with a touch move every 16 ms as a finger makes
// them, then a rest where it stays put, then the lift.
struct Piece {
    double dx, dy, ms;
};

struct GestureCase {
    const char* name;
    std::vector<Piece> path;
    double rest_ms;          // after the path, before the lift
    double second_at_ms;     // a second finger goes down then and moves along (< 0: none)
    int direction;           // the only direction that steps (0: none)
    int min_cells, max_cells;
};

constexpr int finger_one = 7, finger_two = 8;

// Schedules the case's touches on the virtual clock from `t0` (probes run them when the clock
// gets there); returns when the first finger lifts.
double schedule(headless::Script& script, const GestureCase& c, double t0)
{
    using plat::input::TouchPhase;
    double x = 400, y = 400, t = t0;
    const auto touch = [&script](double at, TouchPhase phase, int finger, double px, double py) {
        script.probe(at, [=] { plat::input::post_touch(phase, finger, px, py); });
    };
    touch(t, TouchPhase::begin, finger_one, x, y);
    for (const Piece& piece : c.path) {
        const int moves = std::max(1, static_cast<int>(piece.ms / 16));
        for (int k = 1; k <= moves; ++k)
            touch(t + piece.ms * k / moves, TouchPhase::move, finger_one, x + piece.dx * k / moves,
                  y + piece.dy * k / moves);
        x += piece.dx;
        y += piece.dy;
        t += piece.ms;
    }
    t += c.rest_ms;
    touch(t, TouchPhase::end, finger_one, x, y);
    if (c.second_at_ms >= 0) {
        // The second finger of a pinch: down a little apart, moving the other way, lifted last.
        const double s0 = t0 + c.second_at_ms;
        touch(s0, TouchPhase::begin, finger_two, 300, 300);
        for (double at = s0 + 16; at < t; at += 16)
            touch(at, TouchPhase::move, finger_two, 300 - (at - s0) / 4, 300 - (at - s0) / 4);
        touch(t + 20, TouchPhase::end, finger_two, 200, 200);
    }
    return t;
}

// Flicks as fingers make them, against a loop that walks as the game does: the keys polled in
// its order, each step followed by its 100 ms pause, an idle frame otherwise.
// A front end learns from the frames whether the program is on its board (it asks for actions) or
// on a screen of its own, and which texts were said since it last asked.
TEST_F(InputState, FramesTellWhetherTheProgramTakesActions)
{
    initgraph(900, 900);
    FlushBatchDraw();
    EXPECT_FALSE(plat::input::taking_actions()) << "no frame has asked yet";
    EXPECT_EQ(plat::input::actions_asked(), 0u);
    sys::take_action();
    EXPECT_EQ(plat::input::actions_asked(), 1u);
    EXPECT_FALSE(plat::input::taking_actions()) << "told once the frame shows";
    FlushBatchDraw();
    EXPECT_TRUE(plat::input::taking_actions());
    sys::take_action();
    sys::take_action();
    FlushBatchDraw();  // a screen opened by an action: its first frame still follows the ask
    EXPECT_TRUE(plat::input::taking_actions());
    FlushBatchDraw();
    EXPECT_FALSE(plat::input::taking_actions());
    EXPECT_EQ(plat::input::actions_asked(), 3u);
    sys::key_down('W');  // keys read on a screen do not make it the board
    FlushBatchDraw();
    EXPECT_FALSE(plat::input::taking_actions());
    closegraph();
}

TEST_F(InputState, AFlickIsOneStepAndARestAfterItWalks)
{
    // clang-format off
    const GestureCase cases[] = {
        {"quick flick, 90 ms", {{60, 4, 90}}, 0, -1, 'D', 1, 1},
        {"relaxed flick, 180 ms", {{-80, 10, 180}}, 0, -1, 'A', 1, 1},
        {"slow flick, 300 ms", {{8, 110, 300}}, 0, -1, 'S', 1, 1},
        {"slow flick, 400 ms, that slows to its end", {{0, -60, 150}, {0, -20, 250}}, 0, -1, 'W', 1, 1},
        {"short flick of 35 px", {{35, 0, 100}}, 0, -1, 'D', 1, 1},
        {"a flick then a rest shorter than the hold delay", {{60, 0, 120}}, 250, -1, 'D', 1, 1},
        {"45 degrees: one direction", {{70, -70, 150}}, 0, -1, 'D', 1, 1},
        {"a curled end adds nothing", {{70, 0, 120}, {5, 40, 60}}, 0, -1, 'D', 1, 1},
        {"a hook back adds nothing", {{0, 60, 100}, {-50, 0, 100}}, 0, -1, 'S', 1, 1},
        // Step at once, rest from the flick's end at 150 ms, walking from 450 ms, a cell per
        // 100 ms until the lift at 1150 ms: 1 + 7 or 8.
        {"a flick then a rest of 1 s walks", {{60, 0, 150}}, 1000, -1, 'D', 8, 9},
        {"a pinch walks nothing", {{60, 60, 200}}, 500, 30, 0, 0, 0},
        {"a second finger while resting stops the walk before it starts", {{0, 60, 100}}, 600, 250, 'S', 1, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        headless::Script script;
        const double lift = schedule(script, c, 20);
        headless::install(std::move(script));
        std::map<int, int> cells;
        while (headless::now_ms() < lift + 400) {
            bool stepped = false;
            for (int d : {'W', 'S', 'A', 'D'}) {
                if (!sys::key_down(d)) continue;
                ++cells[d];
                stepped = true;
                for (int k = 0; k < 25; ++k)  // the pause, in slices so that touches come on time
                    wait(4);
            }
            if (!stepped) wait(8);
        }
        int total = 0;
        for (const auto& [d, n] : cells) {
            total += n;
            EXPECT_EQ(d, c.direction) << c.name << ": stepped " << char(d);
        }
        EXPECT_GE(total, c.min_cells) << c.name;
        EXPECT_LE(total, c.max_cells) << c.name;
        EXPECT_TRUE(messages().empty()) << c.name << ": a swipe is no click";
    }
}

TEST_F(InputState, AWalkTurnsWithTheFingerAndStopsWhenItLifts)
{
    using plat::input::TouchPhase;
    plat::input::post_touch(TouchPhase::begin, 1, 300, 300);
    plat::input::post_touch(TouchPhase::move, 1, 300, 320);
    plat::input::post_touch(TouchPhase::move, 1, 300, 350);
    EXPECT_TRUE(sys::key_down('S')) << "the step";
    EXPECT_FALSE(sys::key_down('S')) << "no walking before the hold delay";
    EXPECT_EQ(plat::input::next_hold_us(), plat::input::hold_delay_us);
    wait(299);
    EXPECT_FALSE(sys::key_down('S'));
    wait(1);
    EXPECT_FALSE(plat::input::next_hold_us());
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(sys::key_down('S')) << "walking";
    // Turning without lifting walks the new way at once.
    plat::input::post_touch(TouchPhase::move, 1, 260, 352);
    EXPECT_FALSE(sys::key_down('S'));
    EXPECT_TRUE(sys::key_down('A'));
    EXPECT_TRUE(sys::key_down('A'));
    plat::input::post_touch(TouchPhase::end, 1, 260, 352);
    EXPECT_FALSE(sys::key_down('A'));
    EXPECT_TRUE(messages().empty());
}

TEST_F(InputState, ThePadStepsOnPressAndWalksWhenHeld)
{
    // A press of 90 ms: one step.
    plat::input::post_pad('D', true);
    wait(90);
    plat::input::post_pad('D', false);
    EXPECT_TRUE(sys::key_down('D'));
    wait(400);
    EXPECT_FALSE(sys::key_down('D'));
    // Held: the step, then walking from the hold delay on until the release.
    plat::input::post_pad('W', true);
    EXPECT_TRUE(sys::key_down('W'));
    wait(200);
    EXPECT_FALSE(sys::key_down('W'));
    wait(100);
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_TRUE(sys::key_down('W'));
    // Another direction pressed takes over; the old one's release changes nothing.
    plat::input::post_pad('A', true);
    plat::input::post_pad('W', false);
    EXPECT_FALSE(sys::key_down('W'));
    EXPECT_TRUE(sys::key_down('A'));
    EXPECT_FALSE(sys::key_down('A'));
    plat::input::post_pad('A', false);
    wait(500);
    EXPECT_FALSE(sys::key_down('A'));
}

// Presses as people make them (60 to 200 ms, as the keyboard or the pad reports them) against a
// loop that walks as the game does: a press is one step, however the pause after the step falls;
// a hold past the walk's delay walks one cell per 100 ms.
struct PressCase {
    const char* name;
    bool pad;                                     // the page's pad, else a keyboard key
    std::vector<std::pair<double, double>> held;  // down and up, in ms from the start
    int cells;
};

TEST_F(InputState, APressShorterThanTheWalkDelayIsOneStepAndAHoldWalks)
{
    // clang-format off
    const PressCase cases[] = {
        {"a key pressed 60 ms", false, {{20, 80}}, 1},
        {"a key pressed 90 ms", false, {{20, 110}}, 1},
        {"a key pressed 120 ms", false, {{20, 140}}, 1},
        {"a key pressed 150 ms", false, {{20, 170}}, 1},
        {"a key pressed 200 ms", false, {{20, 220}}, 1},
        {"a key pressed 249 ms", false, {{20, 269}}, 1},
        {"a key held 260 ms: the step, and one more at 250 ms", false, {{20, 280}}, 2},
        // Steps at 0, 250, 350, 450, 550 and 650 ms.
        {"a key held 700 ms walks", false, {{20, 720}}, 6},
        {"two presses of 90 ms, the second during the first one's pause", false, {{20, 110}, {150, 240}}, 2},
        {"a press of 200 ms, then a hold of 700 ms", false, {{20, 220}, {300, 1000}}, 7},
        {"the pad pressed 90 ms", true, {{20, 110}}, 1},
        {"the pad pressed 200 ms", true, {{20, 220}}, 1},
        {"the pad held 700 ms walks", true, {{20, 720}}, 6},
    };
    // clang-format on
    for (const auto& c : cases) {
        headless::Script script;
        for (const auto& [down, up] : c.held) {
            if (c.pad) {
                script.probe(down, [] { plat::input::post_pad('D', true); });
                script.probe(up, [] { plat::input::post_pad('D', false); });
            } else {
                script.hold_key('D', down, up);
            }
        }
        headless::install(std::move(script));
        const double end = c.held.back().second + 500;
        int cells = 0, others = 0;
        while (headless::now_ms() < end) {
            bool stepped = false;
            for (int d : {'W', 'S', 'A', 'D'}) {
                if (!sys::key_down(d)) continue;
                ++(d == 'D' ? cells : others);
                stepped = true;
                for (int k = 0; k < 25; ++k)  // the pause, in slices so that input comes on time
                    wait(4);
            }
            if (!stepped) wait(8);
        }
        EXPECT_EQ(cells, c.cells) << c.name;
        EXPECT_EQ(others, 0) << c.name;
    }
}

// While a direction is held but not yet walking, the program has nothing to do: a wait for input
// ends when its walk is due, not before and not later.
TEST_F(InputState, AHeldKeyEndsAWaitForInputWhenItsWalkIsDue)
{
    plat::input::post_key(d_key, true);
    EXPECT_TRUE(sys::key_down('D'));
    EXPECT_FALSE(sys::key_down('D'));
    EXPECT_TRUE(sys::key_held('D')) << "held, though not yet walking";
    EXPECT_FALSE(plat::input::anything_waiting());
    EXPECT_EQ(plat::input::next_hold_us(), plat::input::walk_delay_us);
    wait(100);
    EXPECT_EQ(plat::input::next_hold_us(), plat::input::walk_delay_us - 100'000);
    const auto since = plat::input::posted_count();
    wait(150);
    const auto t0 = std::chrono::steady_clock::now();
    plat::input::wait_for_post(since, 2'000'000);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000)) << "the wait ran to its limit";
    EXPECT_TRUE(plat::input::anything_waiting());
    EXPECT_FALSE(plat::input::next_hold_us());
    EXPECT_TRUE(sys::key_down('D'));
    plat::input::post_key(d_key, false);
    EXPECT_FALSE(sys::key_down('D'));
    EXPECT_FALSE(sys::key_held('D'));
    EXPECT_FALSE(plat::input::anything_waiting());
}

// The playing time on the virtual clock: it stands while the window or page is hidden, and once
// the focus has been away for more than a second; it never goes back nor runs faster than time.
struct Activity {
    double at_ms;
    char what;  // 'f' the focus, 's' shown
    bool on;
};

struct PlayClockCase {
    const char* name;
    std::vector<Activity> events;
    std::int64_t played_ms;  // after 5 s
};

TEST_F(InputState, ThePlayingTimeStandsWhileNoOneCanPlay)
{
    // clang-format off
    const PlayClockCase cases[] = {
        {"nobody leaves", {}, 5000},
        {"the page hidden 2 s", {{1000, 's', false}, {3000, 's', true}}, 3000},
        {"the focus away 0.5 s, within the grace", {{1000, 'f', false}, {1500, 'f', true}}, 5000},
        {"the focus away 3 s: only its first second counts", {{1000, 'f', false}, {4000, 'f', true}}, 3000},
        {"the focus lost for good", {{1000, 'f', false}}, 2000},
        {"two short glances away, each within its grace",
         {{1000, 'f', false}, {1800, 'f', true}, {2000, 'f', false}, {2900, 'f', true}}, 5000},
        {"minimized, losing the focus with it, for 1.5 s",
         {{1000, 'f', false}, {1000, 's', false}, {2500, 's', true}, {2500, 'f', true}}, 3500},
        {"the focus lost while hidden: shown again, the grace is over",
         {{1000, 's', false}, {1500, 'f', false}, {3000, 's', true}, {3200, 'f', true}}, 2800},
    };
    // clang-format on
    for (const auto& c : cases) {
        headless::install({});
        std::int64_t last = sys::play_clock_ms();
        for (double t = 0; t < 5000; t += 50) {
            for (const Activity& e : c.events) {
                if (e.at_ms != t) continue;
                if (e.what == 'f') plat::input::post_focus(e.on);
                else plat::input::post_shown(e.on);
            }
            wait(50);
            const std::int64_t now = sys::play_clock_ms();
            EXPECT_GE(now, last) << c.name << " at " << t << " ms: the clock went back";
            EXPECT_LE(now - last, 50) << c.name << " at " << t << " ms: faster than time";
            last = now;
        }
        EXPECT_EQ(last, c.played_ms) << c.name;
    }
}

// A wait for input ends once a rested finger's walk is due: the walk's start counts as input.
TEST_F(InputState, AWaitForInputEndsWhenAWalkIsDue)
{
    using plat::input::TouchPhase;
    plat::input::post_touch(TouchPhase::begin, 1, 300, 300);
    plat::input::post_touch(TouchPhase::move, 1, 340, 300);
    EXPECT_TRUE(sys::key_down('D'));
    const auto since = plat::input::posted_count();
    wait(300);  // the virtual clock passes the hold delay; nothing has asked since
    const auto t0 = std::chrono::steady_clock::now();
    plat::input::wait_for_post(since, 2'000'000);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000)) << "the wait ran to its limit";
    EXPECT_NE(plat::input::posted_count(), since);
    EXPECT_TRUE(sys::key_down('D'));
    plat::input::post_touch(TouchPhase::end, 1, 340, 300);
}

TEST_F(InputState, ATapIsAMoveAPressAndARelease)
{
    plat::input::post_touch(plat::input::TouchPhase::begin, 3, 850.6, 124.2);
    plat::input::post_touch(plat::input::TouchPhase::move, 3, 860, 130);  // a wobble
    plat::input::post_touch(plat::input::TouchPhase::end, 3, 860, 130);
    EXPECT_EQ(messages(), (std::vector<std::string>{"m@850,124", "d@850,124", "u@850,124"}));
    // A touch that begins beside the picture is no click, wherever it lifts.
    plat::input::post_touch(plat::input::TouchPhase::begin, 5, 860, -40, false);
    plat::input::post_touch(plat::input::TouchPhase::end, 5, 862, -38);
    EXPECT_TRUE(messages().empty());
    // A touch that is cancelled is neither.
    plat::input::post_touch(plat::input::TouchPhase::begin, 4, 100, 100);
    plat::input::post_touch(plat::input::TouchPhase::cancel, 4, 100, 100);
    EXPECT_TRUE(messages().empty());
}

TEST_F(InputState, APointerIntoABarLeavesEveryButton)
{
    using plat::Point;
    plat::input::post_mouse(WM_MOUSEMOVE, Point{850, 20});
    plat::input::post_mouse(WM_LBUTTONDOWN, Point{850, 20});
    plat::input::post_mouse(WM_MOUSEMOVE, std::nullopt);
    plat::input::post_mouse(WM_MOUSEMOVE, std::nullopt);  // still outside: nothing more
    plat::input::post_mouse(WM_LBUTTONDOWN, std::nullopt);
    plat::input::post_mouse(WM_MOUSEWHEEL, std::nullopt, 120);
    plat::input::post_mouse(WM_LBUTTONUP, std::nullopt);
    plat::input::post_mouse(WM_LBUTTONDOWN, Point{860, 70});
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"m@850,20", "d@850,20", "m@-1,-1", "u@-1,-1", "d@860,70"}));
}

}  // namespace
