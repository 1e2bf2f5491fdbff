/*
 * Defines the globals shared across the game, among them arr, the board way_from searches.
 */
#include "qirn.h"

char arr[QIRN_SIZE][QIRN_SIZE];
role_ role;
mou_ mou;
ExMessage Mou_N;
int msb = 0;

IMAGE bg_im;
IMAGE r_go;
IMAGE r_stop;
IMAGE fif;
IMAGE about;

bool is_cell_code(char c) { return c == '*' || c == '+' || c == '0' || c == 'F' || c == 'S'; }
