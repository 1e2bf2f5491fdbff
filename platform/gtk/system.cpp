// The parts of the system facade that belong to the window backend on Linux.
#include "system.h"
#include "core.h"
#include "window.h"

#include <chrono>
#include <thread>

namespace sys {

void sleep_ms(unsigned milliseconds)
{
    plat::present_for_pause();  // what was drawn before the pause is shown during it
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void hide_console()
{
    // A desktop program started from a launcher has no console window to hide.
}

}  // namespace sys
