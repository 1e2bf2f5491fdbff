// The program's folder, and the button drawing that the side bar and the screens share.
#include "fixture.h"

namespace qirn_test {
namespace {

TEST(ProgramDirectory, FolderOfTheProgramPath)
{
    const std::string deep = "/" + std::string(120, 'a') + "/" + std::string(120, 'b') + "/" +
                             std::string(60, 'c');  // over 260 bytes before the program's name
    const struct {
        std::string program, folder;
    } cases[] = {
        {"/opt/qirn/" QIRN_GAME_NAME, "/opt/qirn"},
        {"C:\\Games\\" QIRN_GAME_NAME "\\" QIRN_GAME_NAME ".exe", "C:\\Games\\" QIRN_GAME_NAME},
        {"C:\\Games/mixed\\qirn.exe", "C:\\Games/mixed"},
        {deep + "/" QIRN_GAME_NAME, deep},
        {"/home/u/D\xC3\xA9j\xC3\xA0 \xE8\xBF\xB7 \xF0\x9F\x98\x80/qirn",
         "/home/u/D\xC3\xA9j\xC3\xA0 \xE8\xBF\xB7 \xF0\x9F\x98\x80"},
        {"/qirn", ""},
        {QIRN_GAME_NAME, ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        headless::install(headless::Script{});
        headless::set_program_path(c.program);
        EXPECT_EQ(GetProgramDirectory(), c.folder) << c.program;
    }
}

TEST_F(GameFixture, ButtonFillsItsShapeWritesItsLabelAndKeepsTheFillColour)
{
    cleardevice();
    setfillcolor(0x010203);
    settextcolor(BLACK);
    button(820, 0, 899, 50, "R", 30, 850, 15, ">>>", RED);
    EXPECT_EQ(getfillcolor(), 0x010203u);
    EXPECT_EQ(drawn(860, 40), 0xAA0000u);  // RED is 0x0000AA as 0x00BBGGRR
    EXPECT_EQ(drawn(820, 25), 0xAA0000u);  // the left edge, between the corners
    EXPECT_EQ(drawn(821, 1), 0u);          // the rounded corner stays unpainted
    int dark = 0;                          // the black label on the red fill
    for (int y = 15; y < 31; y++)
        for (int x = 850; x < 880; x++)
            dark += drawn(x, y) == 0;
    EXPECT_GT(dark, 5);

    cleardevice();
    button(820, 0, 899, 50, "other", 30, 850, 15, ">>>", RED);  // only the shape word "R" draws
    EXPECT_EQ(drawn(860, 40), 0u);
    EXPECT_EQ(getfillcolor(), 0x010203u);
}

}  // namespace
}  // namespace qirn_test
