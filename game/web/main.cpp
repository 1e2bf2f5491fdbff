// The page's entry. The game's end returns from main: the page awaits main's end (a main that has
// waited returns to a rewound stack) and makes it the runtime's ordinary exit, which flushes the
// streams and tells the page (platform/web/glue.js). There is no other thread to stop here.
#include "qirn.h"

int main(int argc, char** argv) { return qirn_main(argc, argv); }
