// The POSIX implementations that the Linux backends share. sys::program_path and
// sys::start_detached are thin wrappers in their own files, so that a backend which needs to
// observe them (headless) can define its own and still call these.
#pragma once

#include <string>
#include <vector>

namespace plat::posix {

// The running program's path from /proc/self/exe, any length; "" on failure.
std::string self_exe_path();

// Starts program with args in a new session, without a shell and without waiting. The process
// is started through a short-lived intermediate child, so it is reparented to init and never
// left as a zombie of ours. False when it could not be started.
bool spawn_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace plat::posix
