// The committed pictures keep their look as the game shows them. Each is loaded through the
// game's own loadimage at the size the game draws it and compared with the pictures as they
// were drawn before the background was made smaller (fixtures in look/, written by
// look/write_fixtures.cpp from those pictures):
//   - block means (15 px blocks of the 900 px window pictures, each pixel of the 15 px board
//     pictures): mean absolute difference per channel at most 1 level of 255, and no block
//     more than 6 levels off. One level is below what the eye tells apart in these colours;
//     6 levels in one block still allows the old picture's grain and the 256-step shading,
//     while a moved blotch, another seed or another colour gives tens of levels;
//   - each channel's mean within 1 level and its standard deviation within 10 %: the contrast
//     of the mottling stays, a flattened or harsher picture does not pass.
#include "look/look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

class PictureLook : public ::testing::TestWithParam<look::Case> {};

TEST_P(PictureLook, DrawnAtItsSizeMatchesThePictureItReplaces)
{
    const look::Case& c = GetParam();
    look::Look before;
    ASSERT_TRUE(
        look::from_file(std::string(QIRN_TEST_DATA) + "/../look/" + look::fixture_name(c.file), before));

    IMAGE img;
    loadimage(&img, (std::string(QIRN_PAYLOAD_DIR) + "/" + c.file).c_str(), c.side, c.side);
    ASSERT_EQ(img.getwidth(), c.side);
    ASSERT_EQ(img.getheight(), c.side);
    const look::Look now = look::measure(img, c.block);
    ASSERT_EQ(now.blocks, before.blocks);

    double diff[3] = {0, 0, 0};
    int worst = 0;
    for (std::size_t i = 0; i < now.rgb.size(); ++i) {
        const int d = std::abs(int{now.rgb[i]} - int{before.rgb[i]});
        diff[i % 3] += d;
        worst = std::max(worst, d);
    }
    const double per_channel = static_cast<double>(now.rgb.size() / 3);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_LE(diff[ch] / per_channel, 1.0) << "channel " << ch;
        EXPECT_NEAR(now.mean[ch], before.mean[ch], 1.0) << "channel " << ch;
        EXPECT_NEAR(now.stddev[ch], before.stddev[ch], 0.1 * before.stddev[ch] + 0.05) << "channel " << ch;
    }
    EXPECT_LE(worst, 6);
}

void PrintTo(const look::Case& c, std::ostream* os) { *os << c.file; }

INSTANTIATE_TEST_SUITE_P(Game, PictureLook, ::testing::ValuesIn(look::cases), [](const auto& info) {
    std::string name = look::fixture_name(info.param.file);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
