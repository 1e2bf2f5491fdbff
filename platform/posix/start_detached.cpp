/*
 * Forwards to the shared launch through a child, returning its result.
 */
#include "posix.h"
#include "system.h"

bool sys::start_detached(const std::string& program, const std::vector<std::string>& args)
{
    return plat::posix::spawn_detached(program, args);
}
