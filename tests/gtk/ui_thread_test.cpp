// Work handed to the toolkit thread runs there and never on the thread that hands it over: the
// game thread posts a redraw while it holds the frame's lock, which the redraw takes too.
#include "ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(UiThread, PostedWorkNeverRunsOnThePostingThread)
{
    // No toolkit loop runs here, so no thread owns the main context: the moment at which a
    // direct hand-over would run the work on the caller.
    std::atomic<bool> ran_here{false};
    const std::thread::id caller = std::this_thread::get_id();
    plat::gtk::ui().post([&] { ran_here = std::this_thread::get_id() == caller; });
    std::thread other([&] {
        const std::thread::id poster = std::this_thread::get_id();
        plat::gtk::ui().post([&, poster] { ran_here = ran_here || std::this_thread::get_id() == poster; });
    });
    other.join();
    EXPECT_FALSE(ran_here);
}
