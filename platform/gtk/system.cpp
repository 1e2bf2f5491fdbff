// The parts of the system facade that belong to the window backend on Linux.
#include "backend.h"
#include "system.h"

#include <chrono>
#include <thread>

void plat::backend::sleep_ms(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace sys {

void hide_console()
{
    // A desktop program started from a launcher has no console window to hide.
}

}  // namespace sys
