// The program's entry: the game's whole life is qirn_main (spine.cpp).
#include "qirn.h"

int main(int argc, char** argv) { return qirn_main(argc, argv); }
