// The toolkit's own thread. GTK is used from this one thread only: it initialises the toolkit
// and runs its main loop; every other thread hands work to it with post() or call().
//
// Owned by: platform (gtk backend).
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>

namespace plat::gtk {

class UiThread {
public:
    UiThread() = default;
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Starts the thread and the toolkit on first use. False when the toolkit cannot start
    // (no display); the reason has then been written to standard error once.
    bool start();
    // True once start() has succeeded.
    bool running() const { return running_; }

    // Runs `work` on the toolkit thread, soon, never on the calling thread; returns at once.
    // Needs start() to have succeeded for the work to run.
    void post(std::function<void()> work);

    // Runs `work` on the toolkit thread and waits for its result.
    template <class F>
    auto call(F work) -> decltype(work())
    {
        using R = decltype(work());
        // Shared with the posted task, so the promise outlives its set_value call.
        auto done = std::make_shared<std::promise<R>>();
        std::future<R> result = done->get_future();
        post([done, work = std::move(work)]() mutable {
            if constexpr (std::is_void_v<R>) {
                work();
                done->set_value();
            } else {
                done->set_value(work());
            }
        });
        return result.get();
    }

private:
    std::once_flag once_;
    bool running_ = false;
};

// The one toolkit thread of the process.
UiThread& ui();

}  // namespace plat::gtk
