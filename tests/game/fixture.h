// A small headless set-up for calling game functions directly: a fresh script and window, and
// solid one-colour pictures, so that every tile on the board can be told apart by one pixel.
#pragma once

#include "core.h"
#include "headless.h"
#include "qirn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qirn_test {

// Colours of the fixture pictures (0x00RRGGBB in memory).
inline constexpr std::uint32_t BG = 0x101010;
inline constexpr std::uint32_t GO = 0x00C000;
inline constexpr std::uint32_t STOP = 0xC00000;
inline constexpr std::uint32_t ON = 0x0000C1;
inline constexpr std::uint32_t UNDER = 0x0000C2;
inline constexpr std::uint32_t LEFT = 0x0000C3;
inline constexpr std::uint32_t RIGHT = 0x0000C4;

inline void solid(IMAGE& image, int size, std::uint32_t colour)
{
    image = IMAGE(size, size);
    for (int k = 0; k < size * size; k++)
        image.data()[k] = colour;
}

// The pixel of the framebuffer as drawn so far (not only what was presented).
inline std::uint32_t drawn(int x, int y)
{
    return plat::framebuffer()[static_cast<std::size_t>(y) * plat::framebuffer_width() + x];
}

// The colour in the middle of cell (row i, column j).
inline std::uint32_t tile(int i, int j)
{
    return drawn(MARGIN + CELL_SIZE * j + 7, MARGIN + CELL_SIZE * i + 7);
}

// Starts every test from the state of a fresh program with an open window.
class GameFixture : public testing::Test {
protected:
    void SetUp() override { start(headless::Script{}); }

    void start(headless::Script script)
    {
        headless::install(std::move(script));
        plat::reset_canvas();
        initgraph(WINDOW_WIDTH, WINDOW_HEIGHT, 0);
        solid(bg_im, WINDOW_WIDTH, BG);
        solid(r_go, CELL_SIZE, GO);
        solid(r_stop, CELL_SIZE, STOP);
        solid(role._on, CELL_SIZE, ON);
        solid(role._under, CELL_SIZE, UNDER);
        solid(role._left, CELL_SIZE, LEFT);
        solid(role._right, CELL_SIZE, RIGHT);
        std::memset(arr, '*', sizeof arr);
        role.x = 0;
        role.y = 0;
        role.diredtion = "right";
        mou = {};
        Mou_N = {};
        walk_said_afresh();
    }

    // A data folder of the test's own, empty (the settings and the bests go there).
    static std::string use_data_folder()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path data = std::filesystem::path(testing::TempDir()) / "qirn-data" /
                                           (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        return data.string();
    }

    // Lays the rows onto the top-left of the grid, the rest as it is; the figure where '0' stands.
    static void lay_rows(const std::vector<std::string>& rows)
    {
        for (int i = 0; i < static_cast<int>(rows.size()); i++)
            for (int j = 0; j < static_cast<int>(rows[i].size()); j++) {
                arr[i][j] = rows[i][j];
                if (rows[i][j] == '0') {
                    role.x = i;
                    role.y = j;
                }
            }
    }

    // Runs frames until the virtual clock passes `until_ms`; every frame goes on.
    static void play_until(double until_ms)
    {
        while (headless::now_ms() < until_ms)
            ASSERT_EQ(frame(), FRAME_ON);
    }
};

}  // namespace qirn_test
