// Whole-program tests: run a body (for example the game's main) in a forked child with a
// headless script installed, capture its standard streams, and share a result record with it.
//
// The record T lives in shared memory, so probes in the child can write into it and the parent
// reads it after the child has ended. Programs using this must link platform_headless directly.
#pragma once

#include "headless.h"

#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

namespace testsupport {

struct ChildResult {
    int exit_status = -1;    // the child's exit status, or -1 when it did not exit normally
    int signal = 0;          // the signal that ended it, if any
    bool timed_out = false;  // killed after the real-time limit
    std::string out, err;    // everything it wrote to standard output and standard error
};

template <class T>
struct ChildRun : ChildResult {
    T data{};
};

// Runs body in a forked child; kills it when it has not ended after `timeout` of real time.
ChildResult run_child(const std::function<int()>& body, std::chrono::milliseconds timeout);

// A child forked at once that runs while the caller goes on, for tests that run several at the
// same moment. Start them all from one thread: a child forked while another thread of the test
// holds a lock (the allocator's, a sanitizer's) waits for that lock for good.
class StartedChild {
public:
    explicit StartedChild(const std::function<int()>& body);
    ~StartedChild();  // a child not yet finished is killed
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;
    // Waits for the child, killing it when it has not ended after `timeout` from now.
    ChildResult finish(std::chrono::milliseconds timeout);

private:
    struct Capture;
    std::unique_ptr<Capture> out_, err_;
    int pid_ = -1;
    std::string failure_;
};

// Anonymous shared memory that survives fork.
void* shared_alloc(std::size_t bytes);
void shared_free(void* memory, std::size_t bytes);

template <class T>
ChildRun<T> run_in_child(headless::Script script, std::function<int(T&)> body,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    static_assert(std::is_trivially_copyable_v<T>, "the shared record must be trivially copyable");
    void* memory = shared_alloc(sizeof(T));
    T* shared = new (memory) T{};
    ChildResult result = run_child(
        [&]() {
            headless::install(std::move(script));
            return body(*shared);
        },
        timeout);
    ChildRun<T> run;
    static_cast<ChildResult&>(run) = std::move(result);
    run.data = *shared;
    shared_free(memory, sizeof(T));
    return run;
}

}  // namespace testsupport
