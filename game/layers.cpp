#include "qirn.h"

#include <vector>

unsigned char layer[QIRN_SIZE][QIRN_SIZE];
bool way_on = false;
bool trail_on = false;

namespace {

// The marks' looks: the way a bold square in a colour found in neither look's tiles nor figure,
// the trail a small faint dot.
constexpr COLORREF WAY_FILL = 0xFF00FF;    // magenta
constexpr COLORREF TRAIL_FILL = 0x707070;  // grey

bool passable(char c) { return c == '+' || c == 'S' || c == 'F'; }

void mark(int i, int j, int inset, COLORREF fill)
{
    const COLORREF in = getfillcolor();
    setfillcolor(fill);
    const int x = j * CELL_SIZE + MARGIN, y = i * CELL_SIZE + MARGIN;
    const int size = CELL_SIZE - 2 * inset;
    solidroundrect(x + inset, y + inset, x + inset + size - 1, y + inset + size - 1, size / 2, size / 2);
    setfillcolor(in);
}

// Takes the way's marks off, repainting each cell that held one as the board shows it.
void clear_way()
{
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++) {
            if (!(layer[i][j] & LAYER_WAY)) continue;
            layer[i][j] &= static_cast<unsigned char>(~LAYER_WAY);
            if (!passable(arr[i][j])) continue;
            output2(i, j, 'g');
            draw_layer_cell(i, j);
        }
}

// Marks and draws the way from the figure to 'F'; false when none leads there.
bool draw_way()
{
    const std::vector<int> path = way_from(role.x, role.y);
    for (int at : path)
        layer[at / QIRN_SIZE][at % QIRN_SIZE] |= LAYER_WAY;
    for (int at : path)
        draw_layer_cell(at / QIRN_SIZE, at % QIRN_SIZE);
    return !path.empty();
}

}  // namespace

void layers_reset()
{
    for (auto& row : layer)
        for (unsigned char& cell : row)
            cell = 0;
    way_on = false;
    trail_on = setting("trail") == "on";  // the player's choice, kept from game to game
}

void draw_layer_cell(int i, int j)
{
    if (!passable(arr[i][j])) return;  // a wall, or the figure standing there
    if (way_on && (layer[i][j] & LAYER_WAY))
        mark(i, j, 3, WAY_FILL);
    else if (trail_on && (layer[i][j] & LAYER_TRAIL))
        mark(i, j, 5, TRAIL_FILL);
}

void draw_layers()
{
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++)
            if (layer[i][j]) draw_layer_cell(i, j);
}

void show_way()
{
    if (way_on) {
        clear_way();
        way_on = false;
        return;
    }
    way_on = true;
    if (draw_way()) {
        way_shown = true;  // this run keeps no best and no streak
        sys::say("The way to F is shown.");
    } else {
        way_on = false;
        sys::say("No way leads to F from here.");
    }
}

void toggle_trail()
{
    trail_on = !trail_on;
    set_setting("trail", trail_on ? "on" : "off");
    sys::say(trail_on ? "Trail shown." : "Trail hidden.");
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++) {
            if (!(layer[i][j] & LAYER_TRAIL) || !passable(arr[i][j])) continue;
            output2(i, j, 'g');
            draw_layer_cell(i, j);
        }
}

void layer_moved(int from_x, int from_y)
{
    layer[from_x][from_y] |= LAYER_TRAIL;
    if (way_on) {
        // The way leads on from where the figure is now.
        clear_way();
        draw_way();
    }
    draw_layer_cell(from_x, from_y);
}
