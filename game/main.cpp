// The program's entry: the game's whole life is qirn_main (spine.cpp); the platform's one way out
// ends it with the status the game returns.
#include "qirn.h"

int main(int argc, char** argv) { sys::end_program(qirn_main(argc, argv)); }
