#include "ui_thread.h"

#include "input_queue.h"
#include "window.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace plat::gtk {

namespace {

using Work = std::function<void()>;

gboolean run_work(gpointer data)
{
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
        // Everything the toolkit thread touches must outlive it. Statics are destroyed in the
        // reverse order of their construction, so those are made first and the runner, which
        // joins the thread, last.
        (void)plat::input_queue();
        prepare_window_state();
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
    g_source_set_callback(source, run_work, owned.release(), free_work);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

UiThread& ui()
{
    static UiThread thread;
    return thread;
}

}  // namespace plat::gtk
