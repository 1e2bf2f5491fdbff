#include "child_run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A temporary file, removed again when this goes out of scope.
struct TempFile {
    std::string path;
    int fd = -1;
    TempFile()
    {
        std::string pattern = "/tmp/qirn-child-XXXXXX";
        fd = ::mkstemp(pattern.data());
        if (fd >= 0) path = pattern;
    }
    ~TempFile()
    {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

}  // namespace

void* shared_alloc(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    return p;
}

void shared_free(void* memory, std::size_t bytes) { ::munmap(memory, bytes); }

ChildResult run_child(const std::function<int()>& body, std::chrono::milliseconds timeout)
{
    ChildResult result;
    TempFile out, err;
    if (out.fd < 0 || err.fd < 0) {
        result.err = "could not create the capture files";
        return result;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.err = "fork failed";
        return result;
    }
    if (pid == 0) {
        ::dup2(out.fd, STDOUT_FILENO);
        ::dup2(err.fd, STDERR_FILENO);
        int status = 126;
        try {
            status = body();
        } catch (...) {
            std::fputs("child: uncaught exception\n", stderr);
        }
        std::fflush(nullptr);
        ::_exit(status);
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = slurp(out.path);
    result.err = slurp(err.path);
    return result;
}

}  // namespace testsupport
