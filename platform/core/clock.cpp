// The monotonic clock of the system facade, the same for every backend: the backend's own time
// (virtual on the headless backend).
#include "backend.h"
#include "system.h"

std::int64_t sys::clock_ms() { return plat::backend::now_us() / 1000; }
