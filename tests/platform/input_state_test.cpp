// The shared input state: presses counted, keys by label and by place, touch gestures and the
// pointer leaving the picture. Time comes from the headless backend's virtual clock.
#include "graphics.h"
#include "headless.h"
#include "input.h"
#include "input_queue.h"
#include "system.h"

#include <gtest/gtest.h>

#include <string>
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

    // A held key counts on every ask; its auto-repeat adds no presses.
    plat::input::post_key(w_key, true);
    plat::input::post_key(w_key, true);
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
    plat::input::post_key(w_key, false);
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_TRUE(sys::key_down('W'));
    EXPECT_TRUE(sys::key_down('W')) << "the arrow still holds it";
    plat::input::post_key(arrow, false);
    EXPECT_FALSE(sys::key_down('W'));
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

struct SwipeCase {
    const char* name;
    double dx, dy;
    int direction;
};

TEST_F(InputState, AShortSwipeIsOneStepItsWay)
{
    const SwipeCase cases[] = {
        {"right", 60, 5, 'D'}, {"left", -45, -20, 'A'}, {"up", 10, -40, 'W'}, {"down", -25, 31, 'S'}};
    for (const auto& c : cases) {
        EXPECT_FALSE(sys::key_down(c.direction));
        plat::input::post_touch(plat::input::TouchPhase::begin, 7, 400, 400);
        plat::input::post_touch(plat::input::TouchPhase::move, 7, 400 + c.dx / 2, 400 + c.dy / 2);
        plat::input::post_touch(plat::input::TouchPhase::move, 7, 400 + c.dx, 400 + c.dy);
        wait(30);
        plat::input::post_touch(plat::input::TouchPhase::end, 7, 400 + c.dx, 400 + c.dy);
        for (int d : {'W', 'A', 'S', 'D'})
            EXPECT_EQ(sys::key_down(d), d == c.direction) << c.name << ": " << char(d);
        EXPECT_FALSE(sys::key_down(c.direction)) << c.name << ": one step only";
        EXPECT_TRUE(messages().empty()) << c.name << ": a swipe is no click";
    }
}

TEST_F(InputState, AHeldSwipeWalksUntilTheFingerLifts)
{
    plat::input::post_touch(plat::input::TouchPhase::begin, 1, 300, 300);
    plat::input::post_touch(plat::input::TouchPhase::move, 1, 300, 350);
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(sys::key_down('S'));
        wait(100);
    }
    // Turning without lifting walks the new way.
    plat::input::post_touch(plat::input::TouchPhase::move, 1, 260, 352);
    EXPECT_FALSE(sys::key_down('S'));
    EXPECT_TRUE(sys::key_down('A'));
    EXPECT_TRUE(sys::key_down('A'));
    // A second finger changes nothing; lifting the first stops.
    plat::input::post_touch(plat::input::TouchPhase::begin, 2, 100, 100);
    plat::input::post_touch(plat::input::TouchPhase::end, 2, 100, 100);
    EXPECT_TRUE(sys::key_down('A'));
    plat::input::post_touch(plat::input::TouchPhase::end, 1, 260, 352);
    EXPECT_FALSE(sys::key_down('A'));
    EXPECT_TRUE(messages().empty());
}

TEST_F(InputState, ATapIsAMoveAPressAndARelease)
{
    plat::input::post_touch(plat::input::TouchPhase::begin, 3, 850.6, 124.2);
    plat::input::post_touch(plat::input::TouchPhase::move, 3, 860, 130);  // a wobble
    plat::input::post_touch(plat::input::TouchPhase::end, 3, 860, 130);
    EXPECT_EQ(messages(), (std::vector<std::string>{"m@850,124", "d@850,124", "u@850,124"}));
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
