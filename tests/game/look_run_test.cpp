// The look chosen with C is remembered across a restart: two whole games, one after the other,
// with the same data folder.
#include "child_run.h"
#include "headless.h"
#include "qirn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LookRecord {
    int look_at_start = -1;
    int look_after = -1;
    std::uint32_t figure_corner = 0;  // a pixel of the figure's cell, as shown
};

// One game: the rules closed, C pressed `presses` times, the look and the screen read, then Exit.
testsupport::ChildRun<LookRecord> game(const fs::path& folder, const fs::path& data, int presses, bool preferred)
{
    return testsupport::run_in_child<LookRecord>(headless::Script{}, [&](LookRecord& r) {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        headless::Script s;
        s.high_contrast = preferred;
        s.mouse_move(100, 100, 750);
        s.left_down(120, 100, 750);
        s.probe(500, [&r] { r.look_at_start = look; });
        for (int k = 0; k < presses; k++)
            s.hold_key('C', 1000 + 400.0 * k, 1090 + 400.0 * k);
        s.probe(3000, [&r] {
            r.look_after = look;
            r.figure_corner = headless::screen()[static_cast<std::size_t>(MARGIN + 1) * WINDOW_WIDTH + MARGIN + 1];
        });
        s.mouse_move(3100, 850, 25);
        s.left_down(3120, 850, 25);
        s.answer_message_box(sys::IDOK);
        headless::install(std::move(s));
        const std::string exe = (folder / QIRN_GAME_NAME).string();
        headless::set_program_path(exe);
        std::string arg0 = exe;
        char* argv[] = {arg0.data(), nullptr};
        return qirn_main(1, argv);
    });
}

TEST(LookAcrossARestart, TheChoiceOfCIsTheLookOfTheNextGame)
{
    const fs::path root = fs::path(testing::TempDir()) / "qirn-look-restart";
    fs::remove_all(root);
    const fs::path folder = root / "game", data = root / "data";
    fs::create_directories(data);
    fs::create_directories(folder);
    fs::copy(QIRN_GAME_STAGE "/other_image", folder / "other_image", fs::copy_options::recursive);
    fs::copy(QIRN_GAME_STAGE "/role", folder / "role", fs::copy_options::recursive);

    const auto first = game(folder, data, 1, false);
    ASSERT_EQ(first.exit_status, 0) << first.err;
    EXPECT_EQ(first.data.look_at_start, LOOK_USUAL);
    EXPECT_EQ(first.data.look_after, LOOK_HIGH);
    EXPECT_EQ(first.data.figure_corner, 0xFFFFFFu) << "the figure of the high-contrast look is not shown";

    // The next game starts in the chosen look, though the platform asks for none.
    const auto second = game(folder, data, 0, false);
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(second.data.look_at_start, LOOK_HIGH);
    EXPECT_EQ(second.data.look_after, LOOK_HIGH);

    // Switched back, it is the usual look next time, though the platform now asks for contrast.
    const auto third = game(folder, data, 1, true);
    ASSERT_EQ(third.exit_status, 0) << third.err;
    EXPECT_EQ(third.data.look_at_start, LOOK_HIGH);
    EXPECT_EQ(third.data.look_after, LOOK_USUAL);
    const auto fourth = game(folder, data, 0, true);
    ASSERT_EQ(fourth.exit_status, 0) << fourth.err;
    EXPECT_EQ(fourth.data.look_at_start, LOOK_USUAL);
}

}  // namespace
