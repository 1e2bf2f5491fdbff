/*
 * Answers the program path query with the shared /proc/self/exe lookup.
 */
#include "posix.h"
#include "system.h"

std::string sys::program_path() { return plat::posix::self_exe_path(); }
