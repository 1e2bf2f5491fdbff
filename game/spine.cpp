#include "qirn.h"

#include "about"  // generated: the about picture as about_png / about_png_size

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The about picture is loaded from the bytes the game carries: no file is written for it, so a
// start-up ended at any moment (killed) leaves nothing in the game's folder. An "about" file that
// an earlier version left there that way is removed.
void load_about()
{
    sys::remove_file("about");
    loadimage(&about, about_png, static_cast<std::size_t>(about_png_size), WINDOW_WIDTH, WINDOW_HEIGHT);
}

}  // namespace

std::string GetProgramDirectory()
{
    std::string fullPath = sys::program_path();
    std::size_t lastSlash = fullPath.find_last_of("\\/");
    if (lastSlash == std::string::npos) return "";
    return fullPath.substr(0, lastSlash);
}

void button(int x, int y, int wx, int hy, const char* way, int r, int tx, int ty, const char* text,
            COLORREF c)
{
    COLORREF in = getfillcolor();
    setfillcolor(c);
    if (std::string(way) == "R") {
        solidroundrect(x, y, wx, hy, r, r);
        outtextxy(tx, ty, text);
    }
    setfillcolor(in);
}

void restart()
{
    // Started as the program itself, never through a command interpreter.
    sys::start_detached(sys::program_path());
}

int frame()
{
    settextcolor(WHITE);
    outtextxy(15, 25, "S");
    outtextxy(780, 775, "F");
    settextcolor(BLACK);

    BeginBatchDraw();
    // Every message that waits is taken in this frame, in order: a move sets the pointer, and each
    // press acts where the last move before it left the pointer, so a flood of input costs one
    // frame, not a frame a message. The side bar is drawn again at each press and after the last
    // message. With none waiting, the last message stays what it was (a press acts again).
    bool taken = peekmessage(&Mou_N, EX_ALL, true);
    for (;;) {
        if (Mou_N.message == WM_MOUSEMOVE) {
            mou.x = Mou_N.x;
            mou.y = Mou_N.y;
        }
        const bool last = !taken || !peekmessage(nullptr, EX_ALL, false);
        if (last || Mou_N.message == WM_LBUTTONDOWN) {
            for (int i = 0; i < BAR_COUNT; i++)
                bar_button(i, bar[i].fill);

            // Each button is tested against mou as it is at that moment: a screen opened by one
            // button moves mou, and two neighbours share the rows y = 50, 100, ..., 300.
            if (mou.x > BAR_LEFT - 1) {
                for (int i = 0; i < BAR_COUNT; i++) {
                    if (!bar_under_pointer(i)) continue;
                    bar_button(i, BAR_HOVER);
                    if (Mou_N.message == WM_LBUTTONDOWN && bar_act(i) == FRAME_END) return FRAME_END;
                }
            }
        }
        if (last) break;
        taken = peekmessage(&Mou_N, EX_ALL, true);
    }
    // A front end's own control for an action acts as a click on its button does.
    if (bar_act(sys::take_action()) == FRAME_END) return FRAME_END;
    keys_poll();
    look_poll();

    sign_in_handed();

    const int moved = walk();
    if (moved == WALK_BLOCKED) return FRAME_ON;  // a wall ends the frame without the flush
    if (moved == WALK_FINISHED) {
        EndBatchDraw();
        closegraph();
        return FRAME_END;
    }

    FlushBatchDraw();
    return FRAME_ON;
}

int qirn_main(int len, char** path)
{
    const std::vector<std::string> args = sys::arguments(len, path);
    // A file argument means what was typed: resolved against the folder the game was started in,
    // before the game changes to its own.
    const std::string here = args.size() >= 2 && !args[1].empty() ? sys::absolute_path(args[1]) : std::string();

    std::string programDir = GetProgramDirectory();
    if (!programDir.empty()) sys::change_directory(programDir);
    sys::hide_console();

    // --labyrinth=N and --daily name a labyrinth; any other argument is a file. A number that is
    // none is refused before the window opens.
    unsigned seed = 0;
    std::string refusal;
    const int kind = args.size() >= 2 ? arg_kind(args[1], seed, refusal) : ARG_FILE;
    if (kind == ARG_BAD) {
        sys::message_box(refusal, "Prompt", sys::MB_OK | sys::MB_ICONERROR);
        return 2;
    }

    loadimage(&fif, "other_image/fif.png", WINDOW_WIDTH, WINDOW_HEIGHT);
    loadimage(&r_go, "other_image/road/r_g.png", CELL_SIZE, CELL_SIZE);
    loadimage(&r_stop, "other_image/road/r_s.png", CELL_SIZE, CELL_SIZE);
    loadimage(&role._on, "role/role-on.png", CELL_SIZE, CELL_SIZE);
    loadimage(&role._left, "role/role-left.png", CELL_SIZE, CELL_SIZE);
    loadimage(&role._under, "role/role-under.png", CELL_SIZE, CELL_SIZE);
    loadimage(&role._right, "role/role-right.png", CELL_SIZE, CELL_SIZE);
    load_about();

    role.x = 0;
    role.y = 0;
    role.diredtion = "right";

    initgraph(WINDOW_WIDTH, WINDOW_HEIGHT, 0);
    bar_declare();
    settextcolor(BLACK);
    setbkmode(TRANSPARENT);
    loadimage(&bg_im, "other_image/bg.png", WINDOW_WIDTH, WINDOW_HEIGHT);
    look_start();
    putimage(0, 0, &bg_im);

    rule();

    if (kind == ARG_NUMBER || kind == ARG_DAILY) {
        pl_seed(seed);
        start_marks();
        name_number(seed, kind == ARG_DAILY);
        output();
    } else if (args.size() >= 2) {
        sign_in_typed(args[1], here);
    } else {
        pl();
        start_marks();
        name_number(static_cast<unsigned>(number), false);
        output();
    }

    while (frame() != FRAME_END) {}
    return 0;
}
