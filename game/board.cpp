#include "qirn.h"

namespace {

void cell(int i, int j, const IMAGE* picture)
{
    putimage(j * CELL_SIZE + MARGIN, i * CELL_SIZE + MARGIN, picture);
}

}  // namespace

void output()
{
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
