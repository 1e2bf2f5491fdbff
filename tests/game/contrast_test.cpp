// How well each look's pairs can be told apart: the luminance contrast of wall against passage,
// of the figure against both, and of the "S" and "F" labels against what lies behind them, each
// tile's mean colour as drawn at 15 x 15, to normal eyes and with protanopia, deuteranopia and
// tritanopia simulated (the Machado, Oliveira and Fernandes 2009 matrices at severity 1.0,
// applied to linear RGB).
#include "fixture.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace qirn_test {
namespace {

using Rgb = std::array<double, 3>;  // 0 ... 255, as encoded
using Matrix = std::array<std::array<double, 3>, 3>;

struct Vision {
    const char* name;
    Matrix m;
};

const Vision visions[4] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

double linear(double v)
{
    v /= 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const Rgb& c, const Matrix& m)
{
    const Rgb lin{linear(c[0]), linear(c[1]), linear(c[2])};
    Rgb seen{};
    for (int i = 0; i < 3; i++)
        seen[i] = std::clamp(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2], 0.0, 1.0);
    return 0.2126 * seen[0] + 0.7152 * seen[1] + 0.0722 * seen[2];
}

double contrast(const Rgb& a, const Rgb& b, const Matrix& m)
{
    const double la = luminance(a, m), lb = luminance(b, m);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The mean colour of a rectangle of a picture (0x00RRGGBB pixels).
Rgb mean_of(const IMAGE& p, int x0, int y0, int w, int h)
{
    Rgb sum{};
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) {
            const std::uint32_t v = p.pixel(x, y);
            sum[0] += (v >> 16) & 0xFF;
            sum[1] += (v >> 8) & 0xFF;
            sum[2] += v & 0xFF;
        }
    for (double& s : sum)
        s /= w * h;
    return sum;
}

Rgb mean_of(const IMAGE& p) { return mean_of(p, 0, 0, p.getwidth(), p.getheight()); }

Rgb rgb_of(COLORREF c) { return {double(c & 0xFF), double((c >> 8) & 0xFF), double((c >> 16) & 0xFF)}; }

// Where a label's glyph lies: the box of the pixels that writing it in white changes.
struct Box {
    int x, y, w, h;
};

Box glyph_box(int x, int y, const char* text)
{
    cleardevice();
    settextcolor(WHITE);
    outtextxy(x, y, text);
    int left = WINDOW_WIDTH, top = WINDOW_HEIGHT, right = -1, bottom = -1;
    for (int py = 0; py < WINDOW_HEIGHT; py++)
        for (int px = 0; px < WINDOW_WIDTH; px++)
            if (drawn(px, py) != 0) {
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
    return {left, top, right - left + 1, bottom - top + 1};
}

struct Pair {
    const char* name;
    Rgb a, b;
};

// The look's pairs, from the pictures it draws.
std::vector<Pair> pairs_of_look()
{
    const Rgb passage = mean_of(r_go), wall = mean_of(r_stop);
    std::vector<Pair> pairs{{"wall / passage", wall, passage}};
    const IMAGE* figures[4] = {&role._on, &role._under, &role._left, &role._right};
    const char* facing[4] = {"up", "down", "left", "right"};
    for (int k = 0; k < 4; k++) {
        pairs.push_back({facing[k], mean_of(*figures[k]), passage});
        pairs.push_back({facing[k], mean_of(*figures[k]), wall});
    }
    const Box s = glyph_box(15, 25, "S"), f = glyph_box(780, 775, "F");
    EXPECT_GT(s.w, 3);
    EXPECT_LT(s.x + s.w, MARGIN) << "the S label reaches onto the board";
    EXPECT_GT(f.x, MARGIN + CELL_SIZE * QIRN_SIZE - 1) << "the F label reaches onto the board";
    pairs.push_back({"S label / background", rgb_of(WHITE), mean_of(bg_im, s.x, s.y, s.w, s.h)});
    pairs.push_back({"F label / background", rgb_of(WHITE), mean_of(bg_im, f.x, f.y, f.w, f.h)});
    return pairs;
}

// The worst of the figure's four facings against each tile, kept as one row each.
struct Row {
    std::string name;
    double c[4];
};

std::vector<Row> table_of(const std::vector<Pair>& pairs)
{
    std::vector<Row> rows;
    for (const Pair& p : pairs) {
        std::string name = p.name;
        if (name == "up" || name == "down" || name == "left" || name == "right")
            name = (&p - &pairs[0]) % 2 ? "figure / passage" : "figure / wall";
        Row* row = nullptr;
        for (Row& r : rows)
            if (r.name == name) row = &r;
        if (!row) {
            rows.push_back({name, {1e9, 1e9, 1e9, 1e9}});
            row = &rows.back();
        }
        for (int v = 0; v < 4; v++)
            row->c[v] = std::min(row->c[v], contrast(p.a, p.b, visions[v].m));
    }
    return rows;
}

void print(const char* look_name, const std::vector<Row>& rows)
{
    std::printf("%s look            normal  protan  deutan  tritan\n", look_name);
    for (const Row& r : rows)
        std::printf("  %-22s %6.2f  %6.2f  %6.2f  %6.2f\n", r.name.c_str(), r.c[0], r.c[1], r.c[2], r.c[3]);
}

class Contrast : public GameFixture {
protected:
    // The usual look's pictures, loaded from the installed files as the game loads them.
    void load_usual()
    {
        const std::string dir = QIRN_PAYLOAD_DIR;
        loadimage(&bg_im, (dir + "/other_image/bg.png").c_str(), WINDOW_WIDTH, WINDOW_HEIGHT);
        loadimage(&r_go, (dir + "/other_image/road/r_g.png").c_str(), CELL_SIZE, CELL_SIZE);
        loadimage(&r_stop, (dir + "/other_image/road/r_s.png").c_str(), CELL_SIZE, CELL_SIZE);
        loadimage(&role._on, (dir + "/role/role-on.png").c_str(), CELL_SIZE, CELL_SIZE);
        loadimage(&role._under, (dir + "/role/role-under.png").c_str(), CELL_SIZE, CELL_SIZE);
        loadimage(&role._left, (dir + "/role/role-left.png").c_str(), CELL_SIZE, CELL_SIZE);
        loadimage(&role._right, (dir + "/role/role-right.png").c_str(), CELL_SIZE, CELL_SIZE);
        ASSERT_EQ(r_go.getwidth(), CELL_SIZE);
        ASSERT_EQ(bg_im.getwidth(), WINDOW_WIDTH);
    }
};

TEST_F(Contrast, EveryPairOfTheHighContrastLookIsAtLeastThreeToOneInAllFourVisions)
{
    load_usual();
    use_data_folder();
    look_start();  // no setting and no preference: the usual look
    ASSERT_EQ(look, LOOK_USUAL);
    const auto usual = table_of(pairs_of_look());
    print("usual", usual);
    // The usual look as measured: the installed pictures, which the high-contrast look leaves as
    // they are. Its tiles and figure fall short of 3 : 1 in every vision.
    const struct {
        const char* name;
        double c[4];
    } usual_expected[] = {
        {"wall / passage", {2.12, 2.66, 1.85, 2.09}},       {"figure / passage", {1.89, 1.79, 1.94, 1.85}},
        {"figure / wall", {1.12, 1.49, 1.05, 1.13}},        {"S label / background", {5.49, 4.97, 5.85, 5.08}},
        {"F label / background", {8.85, 8.08, 9.34, 8.10}},
    };
    ASSERT_EQ(usual.size(), std::size(usual_expected));
    for (std::size_t k = 0; k < usual.size(); k++) {
        EXPECT_EQ(usual[k].name, usual_expected[k].name);
        for (int v = 0; v < 4; v++)
            EXPECT_NEAR(usual[k].c[v], usual_expected[k].c[v], 0.02) << usual[k].name << ", " << visions[v].name;
    }

    look_set(LOOK_HIGH);
    const auto high = table_of(pairs_of_look());
    print("high-contrast", high);
    ASSERT_EQ(high.size(), 5u);
    for (const Row& r : high)
        for (int v = 0; v < 4; v++)
            EXPECT_GE(r.c[v], 3.0) << r.name << ", " << visions[v].name;

    // Passages stay green and walls red: the strongest channel of each.
    const Rgb passage = mean_of(r_go), wall = mean_of(r_stop);
    EXPECT_GT(passage[1], 2 * std::max(passage[0], passage[2]));
    EXPECT_GT(wall[0], 2 * std::max(wall[1], wall[2]));
    look_set(LOOK_USUAL);
    EXPECT_TRUE(table_of(pairs_of_look()).front().c[2] == usual.front().c[2]) << "the usual look is not back";
}

}  // namespace
}  // namespace qirn_test
