/*
 * Paints the grid and manages the two looks, usual and high-contrast. Drawing always goes through
 * one set of shared pictures (bg_im, r_go, r_stop and the figure's four), and changing the look
 * copies another set over them, so the drawing code needs no case for it. A repaint must follow
 * the copy before the change is seen. look_start picks the first look from the stored setting or,
 * failing that, the platform's preference; look_poll follows that preference until the player
 * chooses.
 */
#include "qirn.h"

#include <cstdint>
#include <string>

namespace {

void cell(int i, int j, const IMAGE* picture)
{
    // Rows run down and columns across, so j gives the x coordinate and i the y.
    putimage(j * CELL_SIZE + MARGIN, i * CELL_SIZE + MARGIN, picture);
}

}  // namespace

void output()
{
    // The order matters: the background covers the whole window, the cells go over it, and the
    // marks come last or the cells would hide them.
    cleardevice();
    putimage(0, 0, &bg_im);
    for (int i = 0; i < QIRN_SIZE; i++) {
        for (int j = 0; j < QIRN_SIZE; j++) {
            char c = arr[i][j];
            if (c == '+' || c == 'S' || c == 'F') {
                cell(i, j, &r_go);
            } else if (c == '*') {
                cell(i, j, &r_stop);
            } else if (c == '0') {
                // A direction other than these four draws no figure, and the background shows in
                // that cell.
                if (role.diredtion == "right")
                    cell(i, j, &role._right);
                else if (role.diredtion == "left")
                    cell(i, j, &role._left);
                else if (role.diredtion == "on")
                    cell(i, j, &role._on);
                else if (role.diredtion == "under")
                    cell(i, j, &role._under);
            }
        }
    }
    draw_layers();  // the way and the trail, over the cells
}

void output2(int x, int y, char a)
{
    if (a == 'r')
        cell(x, y, &role._right);
    else if (a == 'l')
        cell(x, y, &role._left);
    else if (a == 'u')
        cell(x, y, &role._under);
    else if (a == 'o')
        cell(x, y, &role._on);
    else if (a == 's')
        cell(x, y, &r_stop);
    else if (a == 'g')
        cell(x, y, &r_go);
}

// ---- looks --------------------------------------------------------------------------------------

int look = LOOK_USUAL;

namespace {

struct look_pictures_ {
    IMAGE bg, go, stop, on, left, right, under;
};
look_pictures_ usual_look, high_look;
bool looks_ready = false;
bool look_chosen = false;          // the player chose with C, now or in an earlier game
bool look_preferred = false;       // the platform's preference when last asked
long long look_asked_ms = 0;       // when it was last asked
constexpr long long LOOK_ASK_MS = 1000;

// 0x00BBGGRR to the pictures' 0x00RRGGBB.
std::uint32_t pixel_of(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

IMAGE solid_picture(int w, int h, COLORREF c)
{
    IMAGE image(w, h);
    std::uint32_t* p = image.data();
    for (int k = 0; k < w * h; k++)
        p[k] = pixel_of(c);
    return image;
}

// The figure of the high-contrast look: a white tile with a black arrow one pixel wide, its
// shaft along the middle and its head two strokes meeting at the tip, pointing `way`.
enum arrow_way { ARROW_RIGHT, ARROW_LEFT, ARROW_UP, ARROW_DOWN };

IMAGE high_figure(arrow_way way)
{
    IMAGE image = solid_picture(CELL_SIZE, CELL_SIZE, HIGH_FIGURE);
    // The tip (10, 7) lands at (7, last - 10) for ARROW_UP and at (7, 10) for ARROW_DOWN, so one
    // set of strokes serves all four ways.
    const auto mark = [&](int x, int y) {
        // (x, y) of the arrow pointing right, turned to `way`.
        const int last = CELL_SIZE - 1;
        int px = x, py = y;
        if (way == ARROW_LEFT) px = last - x;
        if (way == ARROW_UP) px = y, py = last - x;
        if (way == ARROW_DOWN) px = y, py = x;
        image.data()[py * CELL_SIZE + px] = pixel_of(HIGH_ARROW);
    };
    for (int x = 3; x <= 10; x++)
        mark(x, 7);
    // Each k steps back from the tip and outwards on both sides: k = 1 marks (9, 6) and (9, 8), k
    // = 4 marks (6, 3) and (6, 11).
    for (int k = 1; k <= 4; k++) {
        mark(10 - k, 7 - k);
        mark(10 - k, 7 + k);
    }
    return image;
}

void put_look(const look_pictures_& p)
{
    bg_im = p.bg;
    r_go = p.go;
    r_stop = p.stop;
    role._on = p.on;
    role._left = p.left;
    role._right = p.right;
    role._under = p.under;
}

void make_looks()
{
    if (looks_ready) return;
    // Keeps whatever the shared pictures hold now, so this must run before put_look first
    // overwrites them.
    usual_look = {bg_im, r_go, r_stop, role._on, role._left, role._right, role._under};
    high_look.bg = solid_picture(WINDOW_WIDTH, WINDOW_HEIGHT, HIGH_BACKGROUND);
    high_look.go = solid_picture(CELL_SIZE, CELL_SIZE, HIGH_PASSAGE);
    high_look.stop = solid_picture(CELL_SIZE, CELL_SIZE, HIGH_WALL);
    high_look.on = high_figure(ARROW_UP);
    high_look.under = high_figure(ARROW_DOWN);
    high_look.left = high_figure(ARROW_LEFT);
    high_look.right = high_figure(ARROW_RIGHT);
    looks_ready = true;
}

}  // namespace

void look_set(int which)
{
    make_looks();
    look = which == LOOK_HIGH ? LOOK_HIGH : LOOK_USUAL;
    put_look(look == LOOK_HIGH ? high_look : usual_look);
}

void look_start()
{
    // Makes look_set capture the usual pictures again. They must be in the shared pictures by now:
    // if the high-contrast set were still there, it would be kept as the usual one.
    looks_ready = false;
    const std::string chosen = setting("look");
    look_chosen = chosen == "high" || chosen == "usual";
    look_preferred = sys::high_contrast_preferred();
    look_asked_ms = sys::clock_ms();
    look_set(look_chosen ? (chosen == "high" ? LOOK_HIGH : LOOK_USUAL) : (look_preferred ? LOOK_HIGH : LOOK_USUAL));
}

void look_switch()
{
    look_set(look == LOOK_HIGH ? LOOK_USUAL : LOOK_HIGH);
    // From here on look_poll returns at once, so a change of the platform's preference no longer
    // overrides the player.
    look_chosen = true;
    set_setting("look", look == LOOK_HIGH ? "high" : "usual");
    output();
    sys::say(look == LOOK_HIGH ? "High-contrast look: green passages, dark red walls, a white figure."
                               : "Usual look.");
}

void look_poll()
{
    if (look_chosen || !looks_ready) return;
    const long long now = sys::clock_ms();
    if (now - look_asked_ms < LOOK_ASK_MS) return;
    look_asked_ms = now;
    const bool preferred = sys::high_contrast_preferred();
    // Only a change since the last answer repaints the board, not each answer.
    if (preferred == look_preferred) return;
    look_preferred = preferred;
    look_set(preferred ? LOOK_HIGH : LOOK_USUAL);
    output();
}
