// The program's entry point is the game's own main, in the qirn_game library; the linker takes
// it from there. This file only gives the executable a source of its own.
