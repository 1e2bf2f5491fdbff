// A loaded picture put over the whole window before it was ever decoded: whatever comes next
// reads the frame as that picture, a picture hidden by a screen drawn at once is decoded only in
// spare time, and copies of a picture share one decode.
#include "core.h"
#include "graphics.h"
#include "headless.h"
#include "system.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace {

const std::string data_dir = QIRN_TEST_DATA;

IMAGE loaded(const char* name, int width = 900, int height = 900)
{
    std::ifstream in(data_dir + "/" + name, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    IMAGE img;
    loadimage(&img, bytes.data(), bytes.size(), width, height);
    return img;
}

std::vector<std::uint32_t> frame() { return {plat::framebuffer(), plat::framebuffer() + 900 * 900}; }

using WholeWindowPicture = testsupport::OpenWindow;

// Every kind of drawing, reading and presenting after the picture was put: the frame and the
// screen come out as they do when the picture was decoded before it was put.
TEST_F(WholeWindowPicture, EverythingAfterItSeesThePicture)
{
    struct Case {
        const char* name;
        std::function<void()> then;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"text",
         [] {
             settextcolor(WHITE);
             outtextxy(10, 10, "Back to the labyrinth");
         }},
        {"rounded rectangle",
         [] {
             setfillcolor(GREEN);
             solidroundrect(50, 720, 150, 780, 30, 30);
         }},
        {"small picture",
         [] {
             IMAGE tile = loaded("grey8.png", 18, 18);
             putimage(100, 100, &tile);
         }},
        {"part saved and put elsewhere",
         [] {
             IMAGE part;
             getimage(&part, 300, 200, 60, 40);
             putimage(0, 0, &part);
         }},
        {"whole saved, cleared, put back",
         [] {
             IMAGE all;
             getimage(&all, 0, 0, 900, 900);
             cleardevice();
             putimage(0, 0, &all);
         }},
        {"whole saved, drawn on, the saved one put back",
         [] {
             IMAGE all;
             getimage(&all, 0, 0, 900, 900);
             outtextxy(10, 10, "over");
             putimage(0, 0, &all);
         }},
        {"cleared", [] { cleardevice(); }},
        {"another picture over it",
         [] {
             IMAGE other = loaded("grey8.png");
             putimage(0, 0, &other);
         }},
        {"flushed in a batch",
         [] {
             BeginBatchDraw();
             FlushBatchDraw();
             FlushBatchDraw();
             EndBatchDraw();
         }},
        {"paused", [] { sys::sleep_ms(1); }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> frames[2], screens[2];
        for (const bool decoded_first : {true, false}) {
            initgraph(900, 900);
            IMAGE picture = loaded("rgb8.png");
            if (decoded_first) picture.data();
            ASSERT_EQ(picture.pending(), !decoded_first);
            putimage(0, 0, &picture);
            c.then();
            sys::sleep_ms(1);  // presents whatever is pending
            frames[decoded_first] = frame();
            screens[decoded_first] = headless::screen();
        }
        EXPECT_TRUE(frames[0] == frames[1]) << c.name;
        EXPECT_TRUE(screens[0] == screens[1]) << c.name;
        EXPECT_TRUE(screens[0] == frames[0]) << c.name;
    }
}

// The game's first screen: the background put, the window saved, the rules drawn over it. The
// rules show without the background ever being decoded; the spare time after them decodes it,
// once, for the game's picture and the saved window alike.
TEST_F(WholeWindowPicture, HiddenByTheFirstScreenItIsDecodedInSpareTime)
{
    IMAGE background = loaded("rgb8.png");
    IMAGE reference = background;
    putimage(0, 0, &background);
    IMAGE saved;
    getimage(&saved, 0, 0, 900, 900);
    cleardevice();
    settextcolor(WHITE);
    outtextxy(50, 50, "   Game Rules");
    BeginBatchDraw();
    FlushBatchDraw();
    EXPECT_EQ(headless::screen()[0], 0u) << "the rules screen is black";
    EXPECT_TRUE(background.pending()) << "decoded before the screen over it was shown";

    FlushBatchDraw();  // nothing new: spare time
    EXPECT_FALSE(background.pending());
    EXPECT_FALSE(saved.pending());
    EXPECT_FALSE(reference.pending()) << "the copies share one decode";
    EndBatchDraw();

    putimage(0, 0, &saved);
    sys::sleep_ms(1);
    EXPECT_TRUE(std::equal(headless::screen().begin(), headless::screen().end(), reference.data()));
}

// A copy shares the pixels until one of the two is written to: then each keeps its own.
TEST_F(WholeWindowPicture, CopiesShareUntilWritten)
{
    IMAGE original = loaded("rgb8.png", 40, 30);
    IMAGE copy = original;
    const std::uint32_t first = original.pixel(0, 0);
    EXPECT_FALSE(copy.pending());
    copy.data()[0] = ~first & 0xFFFFFF;
    EXPECT_EQ(original.pixel(0, 0), first);
    EXPECT_EQ(copy.pixel(0, 0), ~first & 0xFFFFFF);
    EXPECT_EQ(original.pixel(1, 0), copy.pixel(1, 0));

    getimage(&copy, 0, 0, 40, 30);  // the window's black over the copy only
    EXPECT_EQ(copy.pixel(1, 0), 0u);
    EXPECT_EQ(original.pixel(0, 0), first);
}

}  // namespace
