// Windows that another program destroys. A dialog destroyed from outside ends as its Cancel, and
// the game window as its close box; the requests the toolkit still makes on a window that is gone
// (drawing, focus, properties) fail with X errors that end nothing.
#include "window.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#endif

#include <atomic>

namespace plat::gtk {

#ifdef GDK_WINDOWING_X11
namespace {

// The Render extension's "bad picture" error code, once known.
int bad_picture = -1;

// Errors that say a window is gone: another program destroyed it between the toolkit's last look
// and its next request (a redraw, a focus change), and so are the errors of what the toolkit then
// makes on it and uses (a pixmap, a graphics context, a picture: never made, or freed with the
// window). The window's DestroyNotify comes before them and takes it down (on_x_event); nothing
// else is wrong, where the toolkit would end the process with status 1 for them.
bool window_gone(const XErrorEvent& e)
{
    switch (e.error_code) {
    case BadWindow:
    case BadDrawable:
    case BadPixmap:
    case BadGC: return true;
    default: return e.error_code == bad_picture;
    }
}

using Handler = int (*)(Display*, XErrorEvent*);

// The handler the toolkit (or anyone) asked for last; every error but a window's that is gone
// goes there.
std::atomic<Handler> asked{nullptr};

int on_x_error(Display* display, XErrorEvent* e)
{
    if (window_gone(*e)) return 0;
    const Handler next = asked.load();
    return next != nullptr ? next(display, e) : 0;
}

// A top-level window of ours whose system window another program destroyed: taken down here,
// before the toolkit learns of it on its own (which it reports with warnings and criticals, and
// which leaves a dialog's caller without an answer). A dialog is answered as its close box
// answers it, so its caller gets Cancel; the game window ends the program as the close box does.
GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer)
{
    const auto* e = static_cast<const XEvent*>(xevent);
    if (e->type != DestroyNotify) return GDK_FILTER_CONTINUE;
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* window = gdk_x11_window_lookup_for_display(display, e->xdestroywindow.window);
    if (window == nullptr || gdk_window_is_destroyed(window)) return GDK_FILTER_CONTINUE;
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    if (owner == nullptr || !GTK_IS_WINDOW(owner)) return GDK_FILTER_CONTINUE;
    GtkWidget* widget = GTK_WIDGET(owner);
    if (gtk_widget_get_window(widget) != window) return GDK_FILTER_CONTINUE;

    end_if_game_window(widget);
    // Every request made on the way down meets the window that is gone.
    gdk_x11_display_error_trap_push(display);
    g_object_ref(widget);
    if (GTK_IS_DIALOG(widget)) gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    gtk_widget_destroy(widget);
    g_object_unref(widget);
    gdk_x11_display_error_trap_pop_ignored(display);
    return GDK_FILTER_CONTINUE;
}

}  // namespace
#endif

void watch_outside_destroys()
{
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    int opcode = 0, first_event = 0, first_error = 0;
    if (XQueryExtension(gdk_x11_display_get_xdisplay(display), "RENDER", &opcode, &first_event, &first_error))
        bad_picture = first_error + 1;
    gdk_window_add_filter(nullptr, on_x_event, nullptr);
#endif
}

}  // namespace plat::gtk

#ifdef GDK_WINDOWING_X11
// Every error handler set in this process, the toolkit's own included, is set through here: Xlib
// gets on_x_error, which passes every error on to the handler asked for, but the errors of a
// window that another program destroyed. The toolkit sets its handler again each time it traps
// errors around a request (and back when done), so a handler set once after it would miss the
// errors that arrive meanwhile. Such a trap then sees no error for a window that is gone: an event
// the toolkit sends under a trap to another program's window that is gone counts as sent.
extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler)
{
    using Set = XErrorHandler (*)(XErrorHandler);
    static const Set xlib_set = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
    const XErrorHandler previous = plat::gtk::asked.exchange(handler);
    // Without a handler Xlib's own prints the error and ends the process: it stays in charge.
    if (xlib_set != nullptr) xlib_set(handler != nullptr ? plat::gtk::on_x_error : nullptr);
    return previous;
}
#endif
