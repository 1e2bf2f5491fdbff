/*
 * Drives the button bar and the keys from tables whose rows pair a label or key with a code for
 * what it does. bar_act takes the index of a chosen action, runs what its code stands for and
 * returns FRAME_END when the player has agreed to exit or restart, FRAME_ON otherwise. Key presses
 * found by keys_poll and the extra actions handed in by index both end in key_act, so each has the
 * same effect by either road.
 */
#include "qirn.h"

#include <string>
#include <vector>

namespace {

constexpr unsigned CONFIRM_STYLE = sys::MB_OKCANCEL | sys::MB_ICONEXCLAMATION;  // 0x31

}  // namespace

const bar_action bar[BAR_COUNT] = {
    {">>>", RED, 0, 50, 850, 15, BAR_EXIT},
    {"Save", YELLOW, 50, 100, 850, 65, BAR_SAVE},
    {"Open", GREEN, 100, 150, 850, 115, BAR_OPEN},
    {"Restart EXE", WHITE, 150, 200, 822, 165, BAR_RESTART},
    {"Refresh", LIGHTMAGENTA, 200, 250, 840, 215, BAR_REFRESH},
    {"Rules", WHITE, 250, 300, 850, 265, BAR_RULES},
    {"About", LIGHTMAGENTA, 300, 350, 850, 315, BAR_ABOUT},
};

void bar_declare()
{
    std::vector<sys::Action> actions;
    for (const bar_action& b : bar)
        actions.push_back({b.label, b.fill});
    // The bar's rows must be declared first: bar_act reads index BAR_COUNT as the first row of
    // more_actions.
    for (const more_action& m : more_actions)
        actions.push_back({m.label, m.fill});
    sys::declare_actions(actions);
}

void bar_button(int i, COLORREF fill)
{
    const bar_action& b = bar[i];
    button(BAR_LEFT, b.top, BAR_RIGHT, b.bottom, "R", 30, b.tx, b.ty, b.label, fill);
}

bool bar_under_pointer(int i)
{
    // Both edges of a row are inclusive, so at y = 100 rows 1 (50 to 100) and 2 (100 to 150) both
    // answer true.
    if (mou.x <= BAR_LEFT - 1) return false;
    // Button 1 reaches up to the window's top, so only its bottom bounds it.
    if (i == 0) return mou.y <= bar[0].bottom;
    return mou.y >= bar[i].top && mou.y <= bar[i].bottom;
}

int bar_act(int i)
{
    // BAR_COUNT + 1 runs "Trail", for example; the next line then returns before the clock is
    // touched.
    if (i >= BAR_COUNT && i < BAR_COUNT + MORE_COUNT) key_act(more_actions[i - BAR_COUNT].does);
    if (i < 0 || i >= BAR_COUNT) return FRAME_ON;
    clock_pause();  // boxes and screens are no playing time
    int result = FRAME_ON;
    switch (bar[i].does) {
    case BAR_EXIT:
        msb = sys::message_box("Are you sure you want to exit?", "Prompt", CONFIRM_STYLE);
        if (msb == sys::IDOK) result = FRAME_END;
        break;
    case BAR_SAVE: save(); break;
    case BAR_OPEN: sign_in(); break;
    case BAR_RESTART:
        msb = sys::message_box("Are you sure you want to restart the EXE?", "Prompt", CONFIRM_STYLE);
        if (msb == sys::IDOK) {
            restart();
            result = FRAME_END;
        }
        break;
    case BAR_REFRESH: output(); break;
    case BAR_RULES: rule(); break;
    case BAR_ABOUT: about_(); break;
    }
    // The clock starts again only if a first step was made, so a box opened before that starts no
    // playing time.
    clock_resume();
    return result;
}

const more_action more_actions[MORE_COUNT] = {
    {"Way", LIGHTMAGENTA, KEY_WAY},
    {"Trail", WHITE, KEY_TRAIL},
    {"Times", WHITE, KEY_TIMES},
    {"Run", YELLOW, KEY_RUN_NEXT},
};

// ---- the keys ----------------------------------------------------------------------------------

const game_key game_keys[] = {
    {0, "W, A, S, D or the arrow keys", "walk", KEY_WALK},
    {'P', "P", "says where you are and where 'F' lies", KEY_WHERE},
    {'G', "G", "shows the way", KEY_WAY},
    {'T', "T", "shows the trail", KEY_TRAIL},
    {'K', "K", "hides the times", KEY_TIMES},
    {VK_SHIFT_, "Shift+move", "runs", KEY_RUN},
    {'C', "C", "switches to high contrast (passages still green, walls red)", KEY_LOOK},
};
const int KEY_COUNT = static_cast<int>(sizeof game_keys / sizeof game_keys[0]);

void key_act(int does)
{
    switch (does) {
    case KEY_WHERE: say_where(true); break;
    case KEY_WAY: show_way(); break;
    case KEY_LOOK: look_switch(); break;
    case KEY_TRAIL: toggle_trail(); break;
    case KEY_TIMES: toggle_times(); break;
    case KEY_RUN_NEXT: run_armed = true; break;
    default: break;  // the walk's keys, Shift among them, are walk's
    }
}

void keys_poll()
{
    // A row with code 0 stands for several keys at once and cannot be asked for as one.
    for (const game_key& k : game_keys)
        if (k.vk != 0 && sys::key_pressed(k.vk)) key_act(k.does);
}

std::string keys_line()
{
    std::string line = "Keys:";
    for (int i = 0; i < KEY_COUNT; i++) {
        if (game_keys[i].vk == 0) continue;
        // "Keys:" is 5 characters long, so the first entry follows a blank and the later ones a
        // semicolon.
        line += line.size() > 5 ? "; " : " ";
        line += std::string(game_keys[i].name) + " " + game_keys[i].does_text;
    }
    return line + ".";
}
