// Windows that another program closes or destroys. A dialog destroyed from outside ends as its
// Cancel, and the game window as its close box; the requests the toolkit still makes on a window
// that is gone (drawing, focus, properties) fail with X errors that end nothing.
#include "window.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif


namespace plat::gtk {

#ifdef GDK_WINDOWING_X11
namespace {

// The toolkit's own handler, which ends the process on any error it did not expect.
XErrorHandler toolkit_handler = nullptr;

// Errors that say a window is gone: another program destroyed it between the toolkit's last look
// and its next request (a redraw, a focus change). The window's DestroyNotify comes before them
// and takes it down (on_x_event); nothing else is wrong, so they are dropped here, where the
// toolkit would end the process with status 1. Every other error goes to the toolkit's handler.
bool window_gone(const XErrorEvent& e)
{
    return e.error_code == BadWindow || e.error_code == BadDrawable;
}

int on_x_error(Display* display, XErrorEvent* e)
{
    if (window_gone(*e)) return 0;
    return toolkit_handler != nullptr ? toolkit_handler(display, e) : 0;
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
    toolkit_handler = XSetErrorHandler(on_x_error);
    gdk_window_add_filter(nullptr, on_x_event, nullptr);
#endif
}

}  // namespace plat::gtk
