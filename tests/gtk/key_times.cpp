// Prints every key press and release on the display as the X server timed it, one per line:
// "press KEYCODE MS" or "release KEYCODE MS", flushed at once. "watching" comes first, when the
// server has taken the selection. Raw events reach every client that asks for them, whichever
// window has the focus, so the test sees what the game was sent.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "key_times: no display\n");
        return 1;
    }
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        std::fprintf(stderr, "key_times: the display has no XInput 2\n");
        return 1;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    std::printf("watching\n");
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        XGenericEventCookie* cookie = &e.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        std::printf("%s %d %lu\n", cookie->evtype == XI_RawKeyPress ? "press" : "release", raw->detail,
                    static_cast<unsigned long>(raw->time));
        std::fflush(stdout);
        XFreeEventData(display, cookie);
    }
}
