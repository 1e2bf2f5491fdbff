// Shift with a direction runs along a corridor to the next junction, dead end or 'F', one cell
// every 40 ms, each cell shown and counted; any key, finger or pad press stops it.
#include "fixture.h"
#include "input.h"

#include <functional>
#include <string>
#include <vector>

namespace qirn_test {
namespace {

class Run : public GameFixture {
protected:
    // The top-left of the grid as given, the rest walls; the figure where '0' stands; the count
    // started afresh. Shift and `key` go down at 0 ms, as a player presses them together.
    void start_run(const std::vector<std::string>& rows, int key, headless::Script script = {})
    {
        script.hold_key(VK_SHIFT_, 0, 150);
        script.hold_key(key, 0, 100);
        start(std::move(script));
        lay_rows(rows);
        layers_reset();
        name_file("run.mma");
        output();
        BeginBatchDraw();
        presents = headless::present_count();
    }
    int presents = 0;
};

TEST_F(Run, StopsAtEveryJunctionDeadEndAndTheFinish)
{
    const struct {
        const char* name;
        std::vector<std::string> rows;
        int key;
        int stop_x, stop_y, steps;
        int result;
    } cases[] = {
        {"a junction", {"0+++++", "***+**"}, 'D', 0, 3, 3, WALK_ON},
        {"round two bends to a dead end", {"0++*", "**+*", "**++"}, 'D', 2, 3, 5, WALK_ON},
        {"a dead end", {"0++*"}, 'D', 0, 2, 2, WALK_ON},
        {"from a junction, down", {"+0+", "*+*", "*+*", "*++", "*+*"}, 'S', 3, 1, 3, WALK_ON},
        {"onto F", {"0+++F"}, 'D', 0, 4, 4, WALK_FINISHED},
        {"F round a bend", {"0+*", "*+*", "*F*"}, 'D', 2, 1, 3, WALK_FINISHED},
        {"a wall at once: no step", {"0*"}, 'D', 0, 0, 0, WALK_BLOCKED},
    };
    for (const auto& c : cases) {
        start_run(c.rows, c.key);
        const double from = headless::now_ms();
        EXPECT_EQ(walk(), c.result) << c.name;
        EXPECT_EQ(steps, c.steps) << c.name << ": each cell is counted";
        if (c.result == WALK_FINISHED) continue;
        EXPECT_EQ(role.x, c.stop_x) << c.name;
        EXPECT_EQ(role.y, c.stop_y) << c.name;
        EXPECT_EQ(arr[c.stop_x][c.stop_y], '0') << c.name;
        if (c.steps == 0) continue;
        EXPECT_GE(headless::present_count() - presents, c.steps) << c.name << ": a cell of the run not shown";
        EXPECT_NEAR(headless::now_ms() - from, 40.0 * c.steps, 20.0) << c.name << ": not one cell every 40 ms";
    }
}

TEST_F(Run, AnyKeyStopsIt)
{
    const std::string corridor = "0" + std::string(45, '+') + "F";
    for (int stop_key : {int('X'), int('D'), VK_SHIFT_}) {
        headless::Script script;
        script.hold_key(stop_key, 300, 380);  // pressed again at 300 ms
        start_run({corridor}, 'D', std::move(script));
        EXPECT_EQ(walk(), WALK_ON) << stop_key;
        // 300 ms at 40 ms a cell: the run ends at the first cell after the press.
        EXPECT_GE(role.y, 7) << stop_key;
        EXPECT_LE(role.y, 9) << stop_key;
        EXPECT_EQ(steps, role.y) << stop_key;
    }
}

// A finger put down on the screen posts no key: a flick either way, a finger that only rests, a
// second flick after the one that started a run from the Run control, and the page's pad, each
// made as a person makes it (a move every 16 ms), stop the run at the next cell all the same.
TEST_F(Run, AFingerOrThePadStopsIt)
{
    using plat::input::TouchPhase;
    const auto touch = [](headless::Script& s, double at, TouchPhase phase, double x, double y) {
        s.probe(at, [=] { plat::input::post_touch(phase, 1, x, y); });
    };
    // A flick from (400, 400) by (dx, dy) over `ms`, from `at`.
    const auto flick = [&](headless::Script& s, double at, double dx, double dy, double ms) {
        touch(s, at, TouchPhase::begin, 400, 400);
        for (double t = 16; t <= ms; t += 16)
            touch(s, at + t, TouchPhase::move, 400 + dx * t / ms, 400 + dy * t / ms);
        touch(s, at + ms + 1, TouchPhase::end, 400 + dx, 400 + dy);
    };
    const std::string corridor = "0" + std::string(45, '+') + "F";
    const struct {
        const char* name;
        std::function<void(headless::Script&)> stop;
    } cases[] = {
        {"a flick across the run", [&](headless::Script& s) { flick(s, 300, 0, 80, 150); }},
        {"a flick along the run", [&](headless::Script& s) { flick(s, 300, 90, 0, 250); }},
        {"a finger that rests",
         [&](headless::Script& s) {
             touch(s, 300, TouchPhase::begin, 400, 400);
             touch(s, 900, TouchPhase::end, 400, 400);
         }},
        {"the pad",
         [](headless::Script& s) {
             s.probe(300, [] { plat::input::post_pad('W', true); });
             s.probe(390, [] { plat::input::post_pad('W', false); });
         }},
    };
    for (const auto& c : cases) {
        headless::Script script;
        c.stop(script);
        start_run({corridor}, 'D', std::move(script));
        EXPECT_EQ(walk(), WALK_ON) << c.name;
        // 300 ms at 40 ms a cell: the run ends at the first cell after the finger went down.
        EXPECT_GE(role.y, 7) << c.name;
        EXPECT_LE(role.y, 9) << c.name;
        EXPECT_EQ(steps, role.y) << c.name;
    }

    // Run armed (the touch controls' Run), then a flick right: a run, which the flick that started
    // it does not stop; a second flick at 400 ms does.
    headless::Script script;
    flick(script, 0, 60, 0, 48);
    flick(script, 400, 0, -60, 100);
    start(std::move(script));
    std::memcpy(arr[0], corridor.data(), corridor.size());
    layers_reset();
    name_file("run.mma");
    output();
    BeginBatchDraw();
    run_armed = true;
    sys::sleep_ms(60);  // the first flick has stepped
    EXPECT_EQ(walk(), WALK_ON);
    EXPECT_FALSE(run_armed);
    EXPECT_GE(role.y, 8) << "the flick that started the run stopped it";
    EXPECT_LE(role.y, 10) << "the second flick did not stop the run";
    EXPECT_EQ(steps, role.y);
}

TEST_F(Run, WithoutShiftADirectionIsOneStep)
{
    headless::Script script;
    script.hold_key('D', 0, 100);
    start(std::move(script));
    std::memcpy(arr[0], "0++++F", 6);
    name_file("step.mma");
    walk();
    EXPECT_EQ(role.y, 1);
}

}  // namespace
}  // namespace qirn_test
