// A fresh headless program with its 900 x 900 window open and frame pacing on, for the tests of
// the canvas; a test that fails leaves a screenshot of the window behind.
#pragma once

#include "core.h"
#include "graphics.h"
#include "headless.h"
#include "png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace testsupport {

class OpenWindow : public testing::Test {
protected:
    void SetUp() override
    {
        headless::install({});
        plat::set_pacing(true);
        initgraph(900, 900);
    }
    void TearDown() override
    {
        if (HasFailure()) {
            FlushBatchDraw();
            const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
            std::printf("screenshot: %s\n", save_screenshot(name).c_str());
        }
        closegraph();
        plat::set_pacing(true);
    }
    // The frame's pixel at (x, y), as drawn so far.
    static std::uint32_t at(int x, int y) { return plat::framebuffer()[y * 900 + x]; }
};

}  // namespace testsupport
