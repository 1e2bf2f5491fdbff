// The window: a drawing area showing a copy of the canvas's framebuffer, and the input events
// that the toolkit thread turns into queued messages and held-key state.
#include "window.h"

#include "accessible.h"
#include "backend.h"
#include "dialog_logic.h"
#include "graphics.h"  // the message kinds
#include "input.h"
#include "system.h"
#include "ui_thread.h"
#include "viewport.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace plat::gtk {

namespace {

// The frame the window shows, scaled to the drawing area in device pixels. Written by present()
// on the game's thread and resized by the toolkit thread; both hold `lock`.
struct Frame {
    std::mutex lock;
    ScaledFrame scaled;        // client pixels, cairo RGB24: 0x00RRGGBB, stride width * 4
    int scale = 1;             // device pixels per logical pixel of the drawing area
    std::vector<Rect> damage;  // device rectangles changed since the toolkit thread last looked
    bool redraw_posted = false;
    bool open = false;
};

// More changed rectangles than this between two redraws are merged into their bounding box.
constexpr std::size_t max_damage_rects = 64;

// Room left around the client area at start for the frame and title bar that a window manager
// adds, in logical pixels.
constexpr int frame_allowance_width = 16;
constexpr int frame_allowance_height = 48;

// Written by the toolkit thread, so it lives until the process ends: never destroyed.
Frame& frame()
{
    static Frame* const f = new Frame;
    return *f;
}

// Toolkit-thread state of the window.
struct Window {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    cairo_surface_t* surface = nullptr;  // over the scaled frame's pixels, remade when they move
};

Window& win()
{
    static Window* const w = new Window;
    return *w;
}

short to_short(double v)
{
    double f = std::floor(v);
    return static_cast<short>(std::clamp(f, -32768.0, 32767.0));
}

// --- pointer mapping ---

// Where a pointer event at logical point (x, y) of the drawing area lies on the canvas.
struct Pointer {
    std::optional<Point> inside;  // the canvas pixel, or nothing in a bar or outside the picture
    double x, y;                  // the same point on the canvas's scale, wherever it lies
};

Pointer to_canvas(double x, double y)
{
    Frame& f = frame();
    std::lock_guard guard(f.lock);
    const Viewport& v = f.scaled.viewport();
    const double dx = x * f.scale, dy = y * f.scale;
    const CanvasPoint c = client_to_canvas_scale(v, dx, dy);
    return Pointer{client_to_canvas(v, dx, dy), c.x, c.y};
}

// --- signal handlers (toolkit thread) ---

// Points the cairo surface at the scaled frame's pixels, remaking it when they moved, changed
// size or scale. Called with the frame's lock held.
cairo_surface_t* frame_surface(Frame& f)
{
    Window& w = win();
    const ScaledFrame& sf = f.scaled;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(sf.pixels()));
    if (w.surface != nullptr) {
        double sx = 0, sy = 0;
        cairo_surface_get_device_scale(w.surface, &sx, &sy);
        if (cairo_image_surface_get_data(w.surface) == data &&
            cairo_image_surface_get_width(w.surface) == sf.width() &&
            cairo_image_surface_get_height(w.surface) == sf.height() && sx == f.scale)
            return w.surface;
        cairo_surface_destroy(w.surface);
        w.surface = nullptr;
    }
    if (sf.width() <= 0 || sf.height() <= 0) return nullptr;
    w.surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, sf.width(), sf.height(),
                                                    sf.width() * 4);
    // One surface pixel per device pixel: painted at the widget's scale it is copied, not filtered.
    cairo_surface_set_device_scale(w.surface, f.scale, f.scale);
    return w.surface;
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer)
{
    Frame& f = frame();
    std::lock_guard guard(f.lock);
    cairo_surface_t* surface = frame_surface(f);
    if (surface == nullptr) return TRUE;
    cairo_surface_mark_dirty(surface);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return TRUE;
}

// Sizes the scaled frame to the drawing area in device pixels and redraws it all.
void fit_frame(GtkWidget* area)
{
    const int scale = std::max(1, gtk_widget_get_scale_factor(area));
    const int width = gtk_widget_get_allocated_width(area) * scale;
    const int height = gtk_widget_get_allocated_height(area) * scale;
    {
        Frame& f = frame();
        std::lock_guard guard(f.lock);
        if (f.scale == scale && f.scaled.width() == width && f.scaled.height() == height) return;
        f.scale = scale;
        f.scaled.resize(width, height);
        f.damage.clear();
    }
    gtk_widget_queue_draw(area);
}

void on_size_allocate(GtkWidget* area, GdkRectangle*, gpointer) { fit_frame(area); }

void on_scale_factor(GtkWidget* area, GParamSpec*, gpointer) { fit_frame(area); }

// Presses, moves and the wheel count only over the picture: in a bar they would reach the
// nearest canvas edge, where the side bar's buttons are.
gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer)
{
    input::post_mouse(WM_MOUSEMOVE, to_canvas(e->x, e->y).inside);
    return TRUE;
}

// The pointer left the window: it is over no button any more.
gboolean on_leave(GtkWidget*, GdkEventCrossing*, gpointer)
{
    input::post_mouse(WM_MOUSEMOVE, std::nullopt);
    return FALSE;
}

unsigned short button_message(guint button, bool down)
{
    if (button == 1) return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    if (button == 3) return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    return 0;
}

gboolean on_button(GtkWidget* widget, GdkEventButton* e, gpointer)
{
    // The toolkit adds a second event for double and triple clicks after the plain presses;
    // those presses are already queued.
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
    bool down = e->type == GDK_BUTTON_PRESS;
    if (down) gtk_widget_grab_focus(widget);
    unsigned short kind = button_message(e->button, down);
    if (kind == 0) return TRUE;
    // A press counts only over the picture; a release is delivered wherever it happens, so that
    // every press the program saw ends.
    input::post_mouse(kind, to_canvas(e->x, e->y).inside);
    return TRUE;
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* e, gpointer)
{
    constexpr short notch = 120;
    short delta = 0;
    if (e->direction == GDK_SCROLL_UP)
        delta = notch;
    else if (e->direction == GDK_SCROLL_DOWN)
        delta = -notch;
    else if (e->direction == GDK_SCROLL_SMOOTH)
        delta = to_short(-e->delta_y * notch);
    if (delta == 0) return TRUE;
    input::post_mouse(WM_MOUSEWHEEL, to_canvas(e->x, e->y).inside, delta);
    return TRUE;
}

// The key as the shared input state knows it: its hardware code, its place, and what it types at
// the keyboard's base level, so that a key released with another modifier state than it was
// pressed with is still the same key.
input::Key key_of(GtkWidget* widget, const GdkEventKey* e)
{
    guint base = e->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
    guint translated = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, GdkModifierType(0), e->group,
                                            &translated, nullptr, nullptr, nullptr))
        base = translated;
    return input::Key{e->hardware_keycode, key_place(e->hardware_keycode, base), key_label(base),
                      vk_from_keysym(base)};
}

gboolean on_key(GtkWidget* widget, GdkEventKey* e, gpointer)
{
    const input::Key key = key_of(widget, e);
    if (key.vk == 0 && input::direction_of(key) == 0) return FALSE;
    input::post_key(key, e->type == GDK_KEY_PRESS);
    return TRUE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer)
{
    // Releases arrive at the window that has the focus; without it a held key would stay down.
    input::release_all();
    input::post_focus(false);
    return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer)
{
    input::post_focus(true);
    return FALSE;
}

// Minimized (or unmapped by whatever hides it), no one plays: the playing time stands.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer)
{
    input::post_shown(!(e->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)));
    return FALSE;
}

// A finger on the picture: swipes walk, taps press (the shared gestures).
gboolean on_touch(GtkWidget*, GdkEventTouch* e, gpointer)
{
    input::TouchPhase phase;
    switch (e->type) {
    case GDK_TOUCH_BEGIN: phase = input::TouchPhase::begin; break;
    case GDK_TOUCH_UPDATE: phase = input::TouchPhase::move; break;
    case GDK_TOUCH_END: phase = input::TouchPhase::end; break;
    default: phase = input::TouchPhase::cancel; break;
    }
    const Pointer p = to_canvas(e->x, e->y);
    if (phase == input::TouchPhase::begin && !p.inside) return TRUE;
    const auto finger = static_cast<int>(reinterpret_cast<std::uintptr_t>(e->sequence) & 0x7FFFFFFF);
    input::post_touch(phase, finger, p.x, p.y);
    return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer)
{
    // The close box ends the program at once with status 0, wherever the game's thread is.
    sys::end_program(0);
}

// The window was destroyed, and not by destroy_window (which forgets it first): another program
// destroyed it (end_if_game_window; outside.cpp sees that first, from the system's own notice).
// "destroy-event" and "destroy" cover a widget destroyed any other way.
gboolean on_destroy_event(GtkWidget* widget, GdkEvent*, gpointer)
{
    end_if_game_window(widget);
    return FALSE;
}

void on_destroy(GtkWidget* widget, gpointer) { end_if_game_window(widget); }

// The monitor a new window opens on: the one under the pointer, where window managers place new
// windows and where the player looks; else the primary one, else the first.
GdkMonitor* start_monitor(GdkDisplay* display)
{
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            if (GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y)) return m;
        }
    }
    if (GdkMonitor* m = gdk_display_get_primary_monitor(display)) return m;
    return gdk_display_get_monitor(display, 0);
}

// True when a window manager will put a frame and title bar around the window. Only a bare X
// server shows the window as it is.
bool decorated(GdkDisplay* display)
{
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        const char* name = gdk_x11_screen_get_window_manager_name(gdk_display_get_default_screen(display));
        return name != nullptr && std::strcmp(name, "unknown") != 0;
    }
#endif
    (void)display;
    return true;
}

struct StartSize {
    int width, height;          // the client area, logical pixels
    int min_width, min_height;  // the smallest it may be resized to
    GdkRectangle work;          // the monitor's work area, logical pixels
};

// The client sizes of plat::window_size for the monitor's work area (less the frame) at its scale
// factor, in logical pixels: the canvas 1:1 on device pixels where there is room.
StartSize start_size(GdkDisplay* display, int canvas_width, int canvas_height, bool with_frame)
{
    StartSize size{
        canvas_width, canvas_height, canvas_width, canvas_height, {0, 0, canvas_width, canvas_height}};
    GdkMonitor* monitor = start_monitor(display);
    if (monitor == nullptr) return size;
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    gdk_monitor_get_workarea(monitor, &size.work);
    int room_width = size.work.width, room_height = size.work.height;
    if (with_frame) {
        room_width -= frame_allowance_width;
        room_height -= frame_allowance_height;
    }
    const WindowSize device = window_size(canvas_width, canvas_height, scale, 1,
                                          std::max(1, room_width) * scale, std::max(1, room_height) * scale);
    size.width = std::max(1, device.width / scale);
    size.height = std::max(1, device.height / scale);
    size.min_width = std::max(1, device.min_width / scale);
    size.min_height = std::max(1, device.min_height / scale);
    return size;
}

// The first local file of a drop on the window is handed to the program (the shared request).
// GTK_DEST_DEFAULT_ALL finishes the drop.
void on_drop(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer)
{
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris != nullptr && uris[0] != nullptr) {
        if (gchar* path = g_filename_from_uri(uris[0], nullptr, nullptr)) {
            input::hand_in_file(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
}

void create_window(int width, int height)
{
    Window& w = win();
    {
        // A black canvas until the first frame, so that the pointer maps from the start.
        Frame& f = frame();
        std::lock_guard guard(f.lock);
        const std::vector<std::uint32_t> black(
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        const Rect all{0, 0, width, height};
        f.scaled.update(black.data(), width, height, &all, 1);
        f.damage.clear();
        f.open = true;
    }

    GdkDisplay* display = gdk_display_get_default();
    const bool with_frame = decorated(display);
    const StartSize size = start_size(display, width, height, with_frame);

    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w.window);
    gtk_window_set_title(window, "Qirn");
    gtk_window_set_icon_name(window, "qirn");
    gtk_window_set_default_size(window, size.width, size.height);
    // Without a window manager nothing places the window: put it on the monitor it was sized for.
    if (!with_frame) gtk_window_move(window, size.work.x, size.work.y);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(w.window, "destroy-event", G_CALLBACK(on_destroy_event), nullptr);
    g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), nullptr);
    g_signal_connect(w.window, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(w.window, "key-release-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(w.window, "focus-out-event", G_CALLBACK(on_focus_out), nullptr);
    g_signal_connect(w.window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
    g_signal_connect(w.window, "window-state-event", G_CALLBACK(on_window_state), nullptr);

    w.area = gtk_drawing_area_new();
    gtk_widget_set_size_request(w.area, size.min_width, size.min_height);
    gtk_widget_set_can_focus(w.area, TRUE);
    gtk_widget_add_events(w.area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_TOUCH_MASK);
    g_signal_connect(w.area, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(w.area, "size-allocate", G_CALLBACK(on_size_allocate), nullptr);
    g_signal_connect(w.area, "notify::scale-factor", G_CALLBACK(on_scale_factor), nullptr);
    g_signal_connect(w.area, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
    g_signal_connect(w.area, "button-press-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(w.area, "button-release-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(w.area, "scroll-event", G_CALLBACK(on_scroll), nullptr);
    g_signal_connect(w.area, "leave-notify-event", G_CALLBACK(on_leave), nullptr);
    g_signal_connect(w.area, "touch-event", G_CALLBACK(on_touch), nullptr);
    static GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(w.area, GTK_DEST_DEFAULT_ALL, &uri_list, 1, GDK_ACTION_COPY);
    g_signal_connect(w.area, "drag-data-received", G_CALLBACK(on_drop), nullptr);

    describe_area(w.area);
    gtk_container_add(GTK_CONTAINER(w.window), w.area);
    gtk_widget_show_all(w.window);
    gtk_widget_grab_focus(w.area);
    gtk_window_present(window);
}

void destroy_window()
{
    Window& w = win();
    GtkWidget* window = std::exchange(w.window, nullptr);
    w.area = nullptr;
    if (window != nullptr) gtk_widget_destroy(window);
    input::release_all();
    Frame& f = frame();
    std::lock_guard guard(f.lock);
    if (w.surface != nullptr) cairo_surface_destroy(w.surface);
    w.surface = nullptr;
    f.damage.clear();
    f.open = false;
}

// Queues a redraw of everything that changed since the last time (toolkit thread). The changed
// device rectangles become logical ones, rounded outward.
void redraw_damage()
{
    std::vector<Rect> damage;
    int scale = 1;
    {
        Frame& f = frame();
        std::lock_guard guard(f.lock);
        damage.swap(f.damage);
        f.redraw_posted = false;
        scale = f.scale;
    }
    if (win().area == nullptr) return;
    for (const Rect& r : damage) {
        const int left = r.left / scale, top = r.top / scale;
        const int right = (r.right + scale - 1) / scale, bottom = (r.bottom + scale - 1) / scale;
        gtk_widget_queue_draw_area(win().area, left, top, right - left, bottom - top);
    }
}

void add_damage(std::vector<Rect>& damage, const Rect& r)
{
    damage.push_back(r);
    if (damage.size() <= max_damage_rects) return;
    Rect box = damage.front();
    for (const Rect& d : damage) {
        box.left = std::min(box.left, d.left);
        box.top = std::min(box.top, d.top);
        box.right = std::max(box.right, d.right);
        box.bottom = std::max(box.bottom, d.bottom);
    }
    damage.assign(1, box);
}

}  // namespace

void end_if_game_window(GtkWidget* widget)
{
    Window& w = win();
    if (w.window == nullptr || w.window != widget) return;
    w.window = nullptr;
    w.area = nullptr;
    sys::end_program(0);
}

GtkWindow* game_window() { return win().window != nullptr ? GTK_WINDOW(win().window) : nullptr; }

}  // namespace plat::gtk

namespace plat::backend {

bool open_window(int width, int height)
{
    if (width <= 0 || height <= 0 || !gtk::ui().start()) return false;
    gtk::ui().call([=] {
        gtk::destroy_window();
        gtk::create_window(width, height);
    });
    return true;
}

void present(const std::uint32_t* pixels, int width, int height, const Rect* changed, int count)
{
    gtk::Frame& f = gtk::frame();
    std::lock_guard guard(f.lock);
    if (!f.open || width <= 0 || height <= 0 || count <= 0) return;
    for (const Rect& r : f.scaled.update(pixels, width, height, changed, count))
        gtk::add_damage(f.damage, r);
    if (!f.damage.empty() && !f.redraw_posted) {
        f.redraw_posted = true;
        gtk::ui().post(gtk::redraw_damage);
    }
}

void close_window()
{
    if (gtk::ui().running()) gtk::ui().call([] { gtk::destroy_window(); });
}

std::int64_t now_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void wait_us(std::int64_t microseconds)
{
    if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

void idle_wait(std::uint64_t since, std::int64_t) { input::wait_for_post(since, 1'000'000); }

void pump() {}

}  // namespace plat::backend
