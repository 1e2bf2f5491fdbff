#include "ui_thread.h"

#include "system.h"
#include "window.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace plat::gtk {

namespace {

using Work = std::function<void()>;

#ifdef GDK_WINDOWING_X11
// The X connection is gone (the server ended, or another client killed it): nothing more can be
// shown or asked, so the program ends the one way out, with status 1. Xlib would end the process
// itself if this returned.
int display_lost(Display*)
{
    std::fprintf(stderr, "qirn: the connection to the display was lost\n");
    sys::end_program(1);
    return 0;
}
#endif

// The hand-over of a work item from post() to run_work() is ordered by the lock of GLib's main
// context (taken by g_source_attach and by the dispatch), a futex that ThreadSanitizer cannot see.
// It is told about that order here: a release by the posting thread before the attach, an
// acquire by the toolkit thread before the work runs.
#if defined(__SANITIZE_THREAD__)
#define QIRN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QIRN_TSAN 1
#endif
#endif
#ifdef QIRN_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void handing_over(void* work) { __tsan_release(work); }
void taking_over(void* work) { __tsan_acquire(work); }
#else
void handing_over(void*) {}
void taking_over(void*) {}
#endif

gboolean run_work(gpointer data)
{
    taking_over(data);
    (*static_cast<Work*>(data))();
    return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { std::unique_ptr<Work> owned(static_cast<Work*>(data)); }

}  // namespace

// Owns the thread: stops the main loop and joins the thread when the program ends.
struct Runner {
    std::thread thread;
    bool running = false;
    ~Runner()
    {
        if (!thread.joinable()) return;
        if (running) ui().post([] { gtk_main_quit(); });
        thread.join();
    }
};

bool UiThread::start()
{
    std::call_once(once_, [this] {
        // What the toolkit thread writes (the input state, the window's frame) is never
        // destroyed; the runner joins the thread when a program returns from main.
        // The window never draws with OpenGL, yet on some displays the toolkit loads the
        // system's GL stack at start (about 50 MB). Keep it out, unless the user chose otherwise.
        setenv("GDK_GL", "disable", 0);
        static Runner runner;
        std::promise<bool> started;
        std::future<bool> ok = started.get_future();
        runner.thread = std::thread([started = std::move(started)]() mutable {
            g_set_prgname("qirn");
            if (!gtk_init_check(nullptr, nullptr)) {
                started.set_value(false);
                return;
            }
#ifdef GDK_WINDOWING_X11
            if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(display_lost);
#endif
            watch_outside_destroys();
            started.set_value(true);
            gtk_main();
        });
        running_ = runner.running = ok.get();
        if (!running_) {
            std::fprintf(stderr,
                         "qirn: cannot open a window: no display could be opened "
                         "(is DISPLAY or WAYLAND_DISPLAY set?)\n");
            runner.thread.join();
        }
    });
    return running_;
}

void UiThread::post(std::function<void()> work)
{
    // Always queued on the toolkit's main context, never run here: a context that no thread
    // owns at this instant would run the work on the caller's thread, which may hold a lock
    // that the work takes (present() holding the frame's lock posts the redraw).
    auto owned = std::make_unique<Work>(std::move(work));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    Work* handed = owned.release();
    g_source_set_callback(source, run_work, handed, free_work);
    handing_over(handed);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

UiThread& ui()
{
    static UiThread thread;
    return thread;
}

}  // namespace plat::gtk
