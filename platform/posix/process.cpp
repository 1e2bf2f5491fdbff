/*
 * Reads the link to the running executable, and launches programs in two steps: a forked child
 * spawns the target and exits at once, its exit code telling the parent whether the spawn worked.
 * The parent waits for that child alone, so true means the program was started, not that it ran
 * well.
 */
#include "posix.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat::posix {

std::string self_exe_path()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink does not report a cut, so a result filling all 256 bytes may be incomplete;
        // only a shorter one is accepted.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // possibly cut: try again with more room
    }
}

bool spawn_detached(const std::string& program, const std::vector<std::string>& args)
{
    // Everything the intermediate child needs is prepared before fork, so it only calls
    // posix_spawn and _exit.
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program);
    owned.insert(owned.end(), args.begin(), args.end());
    // These pointers lead into the strings of owned, which must stay unchanged until the fork.
    std::vector<char*> argv;
    for (auto& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return false;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    // Blocked and ignored signals survive exec; without this the new program would inherit ours.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const pid_t middle = ::fork();
    if (middle < 0) {
        posix_spawnattr_destroy(&attr);
        return false;
    }
    if (middle == 0) {
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
        ::_exit(rc == 0 ? 0 : 127);
    }
    posix_spawnattr_destroy(&attr);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace plat::posix
