#!/usr/bin/env python3
"""Input floods against the Linux game's window, through the X server's test extension: the time
from a click on ">>>" to the exit box showing, with nothing before it (the baseline), after
10,000 key events (x pressed and released 5000 times, as fast as the server takes them) and after
1000 clicks on Refresh. Each case is run REPEAT times; the medians are printed in ms with their
ratio to the baseline.
    flood.py WINDOW_ID [REPEAT]      (DISPLAY set, the game's board shown in the window)"""
import ctypes
import ctypes.util
import statistics
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_ulong)]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
# A window may go between listing it and asking for its name: such errors are expected here.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda d, e: 0)
x11.XSetErrorHandler.argtypes = [ErrorHandler]
x11.XSetErrorHandler(ignore_errors)
root = x11.XDefaultRootWindow(display)


def shown_window(title):
    """The id of a viewable top-level window with exactly this title, or None."""
    parent, root_return = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, root, ctypes.byref(root_return), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return None
    found = None
    for k in range(count.value):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, children[k], ctypes.byref(name)) and name.value is not None:
            matches = name.value == title
            x11.XFree(name)
            attributes = WindowAttributes()
            if matches and x11.XGetWindowAttributes(display, children[k], ctypes.byref(attributes)) and \
                    attributes.map_state == 2:
                found = children[k]
                break
    if children:
        x11.XFree(children)
    return found


def wait_for(condition, limit=120.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.002)
    return False


window = int(sys.argv[1], 0)
repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 3
origin_x, origin_y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(origin_x), ctypes.byref(origin_y),
                          ctypes.byref(child))
key_x = x11.XKeysymToKeycode(display, ord("x"))


def move(x, y):
    xtst.XTestFakeMotionEvent(display, -1, origin_x.value + x, origin_y.value + y, 0)


def click(x, y):
    move(x, y)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)


def keys(count):
    for k in range(count // 2):
        xtst.XTestFakeKeyEvent(display, key_x, 1, 0)
        xtst.XTestFakeKeyEvent(display, key_x, 0, 0)
        if k % 500 == 0:
            x11.XFlush(display)


def refresh_clicks(count):
    for k in range(count):
        click(840, 225)
        if k % 100 == 0:
            x11.XFlush(display)


def close_box(box):
    """Sends the exit box the close message (its Cancel), and waits until it is gone."""
    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    event = Event()
    event.client.type = 33
    event.client.window = box
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XSendEvent(display, box, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    if not wait_for(lambda: shown_window(b"Prompt") is None, 30):
        sys.exit("the exit box did not close")


def time_to_box(flood):
    """Seconds from the click on ">>>" (sent right after the flood) to the exit box showing."""
    flood()
    click(860, 25)
    x11.XSync(display, 0)
    start = time.monotonic()
    if not wait_for(lambda: shown_window(b"Prompt") is not None):
        sys.exit("no exit box within 120 s of the click")
    elapsed = time.monotonic() - start
    close_box(shown_window(b"Prompt"))
    # Whatever the flood left behind (a box for a click that waited) is answered too, and the game
    # is let settle, so the next run starts from a quiet window.
    while wait_for(lambda: shown_window(b"Prompt") is not None, 2):
        close_box(shown_window(b"Prompt"))
    move(400, 400)
    x11.XSync(display, 0)
    return elapsed


cases = [("baseline: one click", lambda: None), ("after 10000 key events", lambda: keys(10000)),
         ("after 1000 clicks on Refresh", lambda: refresh_clicks(1000))]
baseline = None
for name, flood in cases:
    times = [time_to_box(flood) for _ in range(repeat)]
    median = statistics.median(times)
    if baseline is None:
        baseline = median
    print("%-32s %9.1f ms  (x%.1f the baseline; runs: %s)" %
          (name, median * 1000, median / baseline, ", ".join("%.0f" % (t * 1000) for t in times)))
    sys.stdout.flush()
