// The one way out of the program, for every backend and every cause.
#include "input.h"
#include "system.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define QIRN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QIRN_LEAK_CHECK 1
#endif
#endif

#ifdef QIRN_LEAK_CHECK
// The sanitizer runtime's leak check, which a program that does not return from main never
// reaches otherwise.
extern "C" void __lsan_do_leak_check();
#endif

namespace sys {

void end_program(int status)
{
    // The first caller ends the program; a second one (the window's thread while the game's
    // thread is already on its way out) waits for that.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));

    plat::input::stop();
    // The standard streams share the C library's buffers (the program never unties them), so
    // flushing those flushes every line written; the stream library itself stays out of the
    // program.
    std::fflush(nullptr);
#ifdef QIRN_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    // No destructors and no exit handlers: the window's thread may still be running, and the
    // state it uses lives until the process is gone.
    std::_Exit(status);
}

}  // namespace sys
