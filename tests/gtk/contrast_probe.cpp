// Prints whether the platform asks for more contrast (sys::high_contrast_preferred), asked before
// the window opens and again with the window open: "before 0|1", "open 0|1".
#include "graphics.h"
#include "system.h"

#include <cstdio>

int main()
{
    std::printf("before %d\n", sys::high_contrast_preferred() ? 1 : 0);
    initgraph(900, 900);
    std::printf("open %d\n", sys::high_contrast_preferred() ? 1 : 0);
    std::fflush(stdout);
    closegraph();
    return 0;
}
