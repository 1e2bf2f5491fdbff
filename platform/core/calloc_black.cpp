// allocate_black and free_black (backend.h) for the desktop backends (gtk, win32, headless): calloc
// takes fresh memory from the system for a block of a frame's size, zero without being written.
// Compiled into each of those backends, not into the core (the page has its own).
#include "backend.h"

#include <cstdlib>

namespace plat::backend {

std::uint32_t* allocate_black(std::size_t count)
{
    return static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
}

void free_black(std::uint32_t* pixels) { std::free(pixels); }

}  // namespace plat::backend
