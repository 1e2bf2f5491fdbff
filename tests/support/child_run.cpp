/*
 * Runs a function in a forked child and gathers its exit status, signal and output. The
 * constructor creates two temporary capture files and forks; the child points its standard streams
 * at them and runs the body, while the parent polls in finish and reads the files once the child
 * has ended. A pid_ above zero means a child still to be reaped, which both finish and the
 * destructor go by. Memory from shared_alloc is mapped shared, so what a child writes there
 * reaches the parent.
 */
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

}  // namespace

void* shared_alloc(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    return p;
}

void shared_free(void* memory, std::size_t bytes) { ::munmap(memory, bytes); }

// A capture file for one of the child's standard streams, removed again with the child.
struct StartedChild::Capture {
    std::string path;
    int fd = -1;
    Capture()
    {
        std::string pattern = "/tmp/qirn-child-XXXXXX";
        fd = ::mkstemp(pattern.data());
        if (fd >= 0) path = pattern;
    }
    ~Capture()
    {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
};

StartedChild::StartedChild(const std::function<int()>& body)
    : out_(std::make_unique<Capture>()), err_(std::make_unique<Capture>())
{
    if (out_->fd < 0 || err_->fd < 0) {
        failure_ = "could not create the capture files";
        return;
    }
    // Text still buffered at the fork would be copied into the child and written to its capture
    // files as well.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        failure_ = "fork failed";
        return;
    }
    if (pid == 0) {
        ::dup2(out_->fd, STDOUT_FILENO);
        ::dup2(err_->fd, STDERR_FILENO);
        // This status stands when body throws, because the assignment below is then never made.
        int status = 126;
        try {
            status = body();
        } catch (...) {
            std::fputs("child: uncaught exception\n", stderr);
        }
        // _exit does not flush the stdio buffers, so without this the child's last output would be
        // lost.
        std::fflush(nullptr);
        ::_exit(status);
    }
    pid_ = pid;
}

StartedChild::~StartedChild()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

ChildResult StartedChild::finish(std::chrono::milliseconds timeout)
{
    ChildResult result;
    if (pid_ <= 0) {
        result.err = failure_.empty() ? "the child was already finished" : failure_;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which lets the loop check the deadline
        // between polls.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The child is reaped, so the destructor must not signal this number, which the system may
    // reuse.
    pid_ = -1;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = slurp(out_->path);
    result.err = slurp(err_->path);
    return result;
}

ChildResult run_child(const std::function<int()>& body, std::chrono::milliseconds timeout)
{
    return StartedChild(body).finish(timeout);
}

}  // namespace testsupport
