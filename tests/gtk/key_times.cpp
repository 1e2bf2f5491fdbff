// The keyboard as the X server times it, for the real-window tests.
//   key_times                 prints every key press and release on the display as the X server
//                             timed it, one per line: "press KEYCODE MS" or "release KEYCODE MS",
//                             flushed at once. "watching" comes first, when the server has taken
//                             the selection. Raw events reach every client that asks for them,
//                             whichever window has the focus, so the test sees what the game was sent.
//   key_times hold KEY MS     presses the key with this keysym name ("d", "Left") for MS
//                             milliseconds and releases it, as a person holds a key: the server
//                             is told of each at once, so it sees the key held MS ms and not the
//                             start-up and scheduling of a tool that sleeps between its commands.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int watch(Display* display)
{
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

int hold(Display* display, const char* name, const char* ms_text)
{
    char* end = nullptr;
    const long ms = std::strtol(ms_text, &end, 10);
    if (end == ms_text || *end != '\0' || ms < 0 || ms > 60'000) {
        std::fprintf(stderr, "key_times: '%s' is no time in ms\n", ms_text);
        return 2;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "key_times: the display has no XTEST\n");
        return 1;
    }
    const KeySym keysym = XStringToKeysym(name);
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (code == 0) {
        std::fprintf(stderr, "key_times: no key types '%s' here\n", name);
        return 2;
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);  // the server has the press: its time starts now
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool holding = argc == 4 && std::strcmp(argv[1], "hold") == 0;
    if (argc != 1 && !holding) {
        std::fprintf(stderr, "usage: key_times | key_times hold KEY MS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "key_times: no display\n");
        return 1;
    }
    return holding ? hold(display, argv[2], argv[3]) : watch(display);
}
