// The input queue and peekmessage, and the headless script that feeds them.
#include "graphics.h"
#include "headless.h"
#include "input_queue.h"
#include "system.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Tests the input path from both ends: the InputQueue tests push messages straight into a local
// queue, while the others install a headless script and read its effects through peekmessage, the
// sys calls and the dialogs. The script comes first, then initgraph where a test needs a window,
// and time moves on when the test calls sys::sleep_ms, so results are exact. What the platform was
// asked to do is read back from the headless records. The helper here builds a message from a kind
// and a position narrowed to short.
ExMessage make(unsigned short kind, int x = 0, int y = 0)
{
    ExMessage m;
    m.message = kind;
    m.x = static_cast<short>(x);
    m.y = static_cast<short>(y);
    return m;
}

TEST(InputQueue, KeepsOrderAndMergesOnlyConsecutiveMoves)
{
    plat::InputQueue q;
    q.push(make(WM_MOUSEMOVE, 1, 1));
    q.push(make(WM_MOUSEMOVE, 2, 2));
    q.push(make(WM_LBUTTONDOWN, 2, 2));
    q.push(make(WM_MOUSEMOVE, 3, 3));
    q.push(make(WM_MOUSEMOVE, 4, 4));
    q.push(make(WM_LBUTTONUP, 4, 4));
    // Six pushes leave four messages: a later move replaces the position of the move just before
    // it, so x is 2 and then 4. The button press between the two pairs keeps them apart, because
    // merging across it would misplace the click.
    const std::pair<unsigned short, int> expected[] = {
        {WM_MOUSEMOVE, 2}, {WM_LBUTTONDOWN, 2}, {WM_MOUSEMOVE, 4}, {WM_LBUTTONUP, 4}};
    for (const auto& [kind, x] : expected) {
        const auto m = q.pop(EX_ALL);
        // Stops the test on an empty result, since the next lines dereference it.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->message, kind);
        EXPECT_EQ(m->x, x);
    }
    EXPECT_FALSE(q.pop(EX_ALL));
}

TEST(InputQueue, IsBoundedAndDropsTheOldest)
{
    plat::InputQueue q;
    const int total = static_cast<int>(plat::InputQueue::capacity) + 10;
    // Alternating button kinds give the queue no moves to merge, so each push takes a slot. With
    // ten more than the capacity, x values 0 to 9 are pushed out and 10 becomes the oldest.
    for (int i = 0; i < total; ++i)
        q.push(make(i % 2 ? WM_LBUTTONUP : WM_LBUTTONDOWN, i));
    EXPECT_EQ(q.size(), plat::InputQueue::capacity);
    EXPECT_EQ(q.pop(EX_ALL)->x, 10);
}

TEST(InputQueue, FilterSkipsButKeepsOtherKinds)
{
    plat::InputQueue q;
    q.push(make(WM_MOUSEMOVE, 1));
    ExMessage key = make(WM_KEYDOWN);
    key.vkcode = 'W';
    q.push(key);
    // The mouse move is older than the key, so the filter has to look past the head of the queue
    // to find it.
    const auto k = q.pop(EX_KEY);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->vkcode, 'W');
    EXPECT_FALSE(q.pop(EX_KEY));
    // peek leaves the move in place: the size is still 1 afterwards and the pop below returns the
    // same message.
    EXPECT_EQ(q.peek(EX_MOUSE)->x, 1);
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(q.pop(EX_MOUSE)->x, 1);
}

// A box takes a mark when it opens and drops, when it closes, the presses pushed after it: every
// kind of press goes, every other message stays in its order, and what came before the mark stays.
TEST(InputQueue, DropsOnlyThePressesPushedAfterTheMark)
{
    plat::InputQueue q;
    q.push(make(WM_LBUTTONDOWN, 1));  // before the box: kept
    q.push(make(WM_MOUSEMOVE, 2));
    const std::uint64_t mark = q.mark();
    q.push(make(WM_MOUSEMOVE, 3));  // folded into the move before the mark: a move, kept
    const struct {
        unsigned short kind;
        bool press;
    } after[] = {
        {WM_LBUTTONDOWN, true}, {WM_LBUTTONUP, false}, {WM_RBUTTONDOWN, true}, {WM_RBUTTONUP, false},
        {0x0203, true},  // a double click's second press
        {0x0207, true},  // the middle button
        {WM_MOUSEWHEEL, false}, {WM_KEYDOWN, true}, {WM_KEYUP, false}, {WM_MOUSEMOVE, false},
    };
    // Numbers the messages after the mark from 10 in table order, so x identifies each survivor.
    // The presses take 10, 12, 14, 15 and 17 and are dropped, which leaves 11, 13, 16, 18 and 19.
    int x = 10;
    for (const auto& a : after) {
        EXPECT_EQ(plat::is_press(make(a.kind)), a.press) << std::hex << a.kind;
        q.push(make(a.kind, x++));
    }
    q.drop_presses_since(mark);
    std::vector<std::pair<unsigned short, int>> left;
    while (const auto m = q.pop(EX_ALL))
        left.emplace_back(m->message, m->x);
    const std::vector<std::pair<unsigned short, int>> expected = {
        {WM_LBUTTONDOWN, 1}, {WM_MOUSEMOVE, 3}, {WM_LBUTTONUP, 11}, {WM_RBUTTONUP, 13},
        {WM_MOUSEWHEEL, 16}, {WM_KEYUP, 18},    {WM_MOUSEMOVE, 19}};
    EXPECT_EQ(left, expected);

    // A mark of 0 drops every press that waits.
    q.push(make(WM_LBUTTONDOWN, 20));
    // The release is pushed after the press and must survive, which shows that 0 widens the range
    // but not the kinds that are dropped.
    q.push(make(WM_LBUTTONUP, 21));
    q.drop_presses_since(0);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q.pop(EX_ALL)->message, WM_LBUTTONUP);
}

TEST(Peekmessage, LeavesTheRecordUnchangedWhenEmpty)
{
    headless::install({});
    initgraph(900, 900);
    // Fills the record with recognisable values, so a write by a failed peekmessage would show up
    // in the checks below.
    ExMessage m = make(WM_LBUTTONDOWN, 850, 50);
    EXPECT_FALSE(peekmessage(&m, EX_ALL, true));
    EXPECT_EQ(m.message, WM_LBUTTONDOWN);
    EXPECT_EQ(m.x, 850);
    EXPECT_EQ(m.y, 50);
    closegraph();
}

TEST(Peekmessage, DeliversScriptedInputWhenVirtualTimeReachesIt)
{
    headless::Script script;
    script.left_down(50, 850, 60);  // given out of order: sorted on install
    script.mouse_move(10, 830, 20);
    script.mouse_move(10, 840, 30);  // same time, given later: comes later, merged
    script.key_message(50, 'S', true);
    headless::install(std::move(script));
    initgraph(900, 900);

    ExMessage m;
    EXPECT_FALSE(peekmessage(&m));
    sys::sleep_ms(10);
    ASSERT_TRUE(peekmessage(&m));
    EXPECT_EQ(m.message, WM_MOUSEMOVE);
    EXPECT_EQ(m.x, 840);
    EXPECT_EQ(m.y, 30);
    EXPECT_FALSE(peekmessage(&m));

    // The clock goes from 10 to 50, where both the button and the key are due. The key is fetched
    // first through its filter, although the button was scripted before it.
    sys::sleep_ms(40);
    ASSERT_TRUE(peekmessage(&m, EX_KEY));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.vkcode, 'S');
    ASSERT_TRUE(peekmessage(&m, EX_ALL, false));  // peek without removing
    ASSERT_TRUE(peekmessage(&m));
    EXPECT_EQ(m.message, WM_LBUTTONDOWN);
    EXPECT_EQ(m.x, 850);
    EXPECT_FALSE(peekmessage(&m));
    closegraph();
}

TEST(Headless, KeyHoldsFollowTheVirtualClock)
{
    headless::Script script;
    // The last argument is the release time, not a duration: the key reads as up at exactly 500.
    // Between them it reads as down at 100, up at 349, and down again from 350 to 499, a repeat
    // delay of 250 ms.
    script.hold_key('D', 100, 500);
    headless::install(std::move(script));
    EXPECT_FALSE(sys::key_down('D'));
    sys::sleep_ms(100);
    EXPECT_TRUE(sys::key_down('D')) << "the press";
    EXPECT_FALSE(sys::key_down('W'));
    sys::sleep_ms(249);
    EXPECT_FALSE(sys::key_down('D')) << "held, but not yet for the walk's delay";
    sys::sleep_ms(1);
    EXPECT_TRUE(sys::key_down('D'));
    sys::sleep_ms(149);
    EXPECT_TRUE(sys::key_down('D'));
    sys::sleep_ms(1);
    EXPECT_FALSE(sys::key_down('D'));
}

TEST(Headless, DialogsTakeTheirAnswersInOrderAndAreRecorded)
{
    headless::Script script;
    script.answer_message_box(sys::IDCANCEL);
    script.answer_message_box(sys::IDOK);
    // The second character takes two bytes in UTF-8. With a maxcount of 3 there is room for two
    // bytes and the terminator, so "h" plus half of that character would fit; the whole character
    // is left out instead.
    script.answer_input_box(std::string("h\xC3\xA9llo"));
    script.answer_input_box(std::nullopt);
    script.answer_folder("/tmp/a b");
    script.answer_save_file("");
    headless::install(std::move(script));
    initgraph(900, 900);

    EXPECT_EQ(sys::message_box("Are you sure you want to exit?", "Prompt", 0x31), sys::IDCANCEL);
    sys::sleep_ms(5);
    EXPECT_EQ(sys::message_box("second", "Prompt", 0x10), sys::IDOK);
    ASSERT_EQ(headless::message_boxes().size(), 2u);
    EXPECT_EQ(headless::message_boxes()[0].text, "Are you sure you want to exit?");
    EXPECT_EQ(headless::message_boxes()[0].caption, "Prompt");
    EXPECT_EQ(headless::message_boxes()[0].style, 0x31u);
    EXPECT_EQ(headless::message_boxes()[1].answer, sys::IDOK);
    // The record carries the virtual time at which the box was shown, here after the 5 ms sleep.
    EXPECT_EQ(headless::message_boxes()[1].at_ms, 5.0);

    char buffer[4] = "xyz";
    EXPECT_TRUE(InputBox(buffer, 3, "prompt", "title", "", 500, 90, false));
    EXPECT_STREQ(buffer, "h") << "cut to maxcount - 1 bytes, never inside a character";
    EXPECT_FALSE(InputBox(buffer, 3, "prompt", "title", "", 500, 90, false));
    EXPECT_STREQ(buffer, "h") << "Cancel leaves the buffer alone";
    ASSERT_EQ(headless::input_boxes().size(), 2u);
    EXPECT_EQ(headless::input_boxes()[0].prompt, "prompt");
    EXPECT_EQ(headless::input_boxes()[0].width, 500);

    EXPECT_EQ(sys::pick_folder(sys::PickerVariant::game), "/tmp/a b");
    EXPECT_EQ(headless::folder_dialogs(), 1);
    // The explicit length is needed because the filter holds embedded NULs: 4 + 1 + 5 + 2 = 12
    // bytes. Built from the bare literal, the view would end after "Maze".
    EXPECT_EQ(sys::save_file_name(std::string_view("Maze\0*.mma\0\0", 12), "mma"), "");
    ASSERT_EQ(headless::save_dialogs().size(), 1u);
    EXPECT_EQ(headless::save_dialogs()[0].filter.size(), 12u);
    EXPECT_EQ(headless::save_dialogs()[0].default_extension, "mma");
    closegraph();
}

TEST(Headless, RecordsTheConsoleRequestAndTheProgramPath)
{
    headless::install({});
    EXPECT_FALSE(headless::console_hidden());
    sys::sleep_ms(7);
    sys::hide_console();
    sys::sleep_ms(5);
    // This second request comes at 12 ms and must not overwrite the recorded 7.
    sys::hide_console();
    EXPECT_TRUE(headless::console_hidden());
    EXPECT_EQ(headless::console_hidden_at_ms(), 7.0) << "the first request counts";

    // Read before the override, so there is a value to compare with once the next install has
    // cleared it.
    const std::string real = sys::program_path();
    headless::set_program_path("/opt/a b/qirn/qirn");
    EXPECT_EQ(sys::program_path(), "/opt/a b/qirn/qirn");
    headless::install({});
    EXPECT_EQ(sys::program_path(), real) << "a new script forgets the override";
    EXPECT_FALSE(headless::console_hidden());
}

TEST(Headless, RecordsSaidTextsDeclaredActionsAndTheContrastPreference)
{
    headless::Script script;
    script.high_contrast = true;
    script.post_action(50, 2);
    script.answer_message_box(sys::IDOK);
    script.answer_input_box(std::nullopt);
    headless::install(std::move(script));
    initgraph(900, 900);

    EXPECT_TRUE(sys::high_contrast_preferred());
    sys::say("Row 1, column 1.");
    sys::say("");  // nothing to say
    sys::sleep_ms(20);
    sys::message_box("Are you sure you want to exit?", "Prompt", 0x31);
    // Two entries, not three: the empty text leaves no record, and the message box adds its own
    // text without a separate say call.
    ASSERT_EQ(headless::said().size(), 2u);
    EXPECT_EQ(headless::said()[0].text, "Row 1, column 1.");
    EXPECT_EQ(headless::said()[0].at_ms, 0.0);
    EXPECT_EQ(headless::said()[1].text, "Are you sure you want to exit?") << "every box is said";
    EXPECT_EQ(headless::said()[1].at_ms, 20.0);
    char name[8] = {};
    EXPECT_FALSE(InputBox(name, 8, "Please enter a username", "Save", "", 500, 90, false));
    ASSERT_EQ(headless::said().size(), 3u);
    EXPECT_EQ(headless::said()[2].text, "Please enter a username") << "the name box is said too";

    sys::declare_actions({{"Save", 0x55FFFF}, {"Open", 0x00AA00}});
    ASSERT_EQ(headless::declared_actions().size(), 2u);
    EXPECT_EQ(headless::declared_actions()[1].label, "Open");
    EXPECT_EQ(headless::declared_actions()[1].fill, 0x00AA00u);
    // Counts calls to declare_actions, not the actions in them: one call declared two.
    EXPECT_EQ(headless::declarations(), 1);

    EXPECT_EQ(sys::take_action(), -1) << "not before its time";
    // Brings the clock from 20 to 50, the time the action was posted for. Until then take_action
    // returns -1.
    sys::sleep_ms(30);
    EXPECT_EQ(sys::take_action(), 2);

    // Changes the preference while the script is running; the install at the end resets it as
    // well.
    headless::set_high_contrast(false);
    EXPECT_FALSE(sys::high_contrast_preferred());
    closegraph();
    headless::install({});
    EXPECT_TRUE(headless::said().empty());
    EXPECT_FALSE(sys::high_contrast_preferred());
}

TEST(Headless, ProbesRunAtTheFirstPlatformCallAtOrAfterTheirTime)
{
    headless::Script script;
    // The probes capture this vector by reference, so it has to outlive their runs.
    std::vector<double> seen;
    script.probe(30, [&] { seen.push_back(headless::now_ms()); });
    script.probe(0, [&] { seen.push_back(-1); });
    headless::install(std::move(script));
    initgraph(900, 900);
    sys::sleep_ms(20);
    EXPECT_EQ(seen, std::vector<double>{-1});
    // The clock steps from 20 straight to 40, so the probe set for 30 runs late and records 40,
    // the time it sees, not the time it asked for.
    sys::sleep_ms(20);
    // The outer parentheses keep the comma inside the braces from being read as a macro argument
    // separator.
    EXPECT_EQ(seen, (std::vector<double>{-1, 40}));
    closegraph();
}

}  // namespace
