// The page's entry. The game's end returns from main: the page awaits main's end (a main that has
// waited returns to a rewound stack) and makes it the runtime's ordinary exit, which flushes the
// streams and tells the page (platform/web/glue.js). There is no other thread to stop here.
#include "qirn.h"

#include <string>

int main(int argc, char** argv)
{
    // The page has no caller to hand a status to: a number in its address that is none is told
    // in the game's box, and a fresh labyrinth is made instead.
    unsigned seed = 0;
    std::string refusal;
    if (argc >= 2 && arg_kind(argv[1], seed, refusal) == ARG_BAD) {
        sys::message_box(refusal, "Prompt", sys::MB_OK | sys::MB_ICONERROR);
        char* alone[2] = {argv[0], nullptr};
        return qirn_main(1, alone);
    }
    return qirn_main(argc, argv);
}
