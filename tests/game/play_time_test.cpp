// The count's playing time on the virtual clock: time while the window is hidden, after the first
// second of a lost focus, and in a box, is no playing time.
#include "fixture.h"

#include "input.h"

namespace qirn_test {
namespace {

struct AwayCase {
    const char* name;
    void (*away)();
    void (*back)();
    long long played_ms;  // of 200 ms in sight and 5 s away
};

TEST_F(GameFixture, ThePlayingTimeLeavesOutTheTimeAway)
{
    const AwayCase cases[] = {
        {"hidden", [] { plat::input::post_shown(false); }, [] { plat::input::post_shown(true); }, 200},
        {"the focus elsewhere: its first second counts", [] { plat::input::post_focus(false); },
         [] { plat::input::post_focus(true); }, 1200},
        {"a box open, the window hidden meanwhile",
         [] {
             clock_pause();
             plat::input::post_shown(false);
         },
         [] {
             plat::input::post_shown(true);
             clock_resume();
         },
         200},
        {"a box open", [] { clock_pause(); }, [] { clock_resume(); }, 200},
    };
    for (const AwayCase& c : cases) {
        start(headless::Script{});
        arr[0][0] = '0';
        arr[0][1] = 'F';
        count_reset();
        sys::sleep_ms(1000);  // before the first step: no playing time yet
        count_step();
        sys::sleep_ms(100);
        c.away();
        sys::sleep_ms(5000);
        c.back();
        sys::sleep_ms(100);
        clock_pause();  // the finish
        EXPECT_EQ(play_ms, c.played_ms) << c.name;
    }
}

}  // namespace
}  // namespace qirn_test
