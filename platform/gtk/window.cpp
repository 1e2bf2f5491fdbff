// The window: a drawing area showing a copy of the canvas's framebuffer, and the input events
// that the toolkit thread turns into queued messages and held-key state.
#include "window.h"

#include "backend.h"
#include "dialog_logic.h"
#include "input_queue.h"
#include "ui_thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::gtk {

namespace {

// The frame the window shows, written by present() on the game's thread and read by the draw
// handler on the toolkit thread, both under `lock`.
struct Frame {
    std::mutex lock;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // cairo RGB24: 0x00RRGGBB, stride width * 4
    std::vector<Rect> damage;           // changed since the toolkit thread last looked
    bool redraw_posted = false;
};

// More changed rectangles than this between two redraws are merged into their bounding box.
constexpr std::size_t max_damage_rects = 64;

Frame& frame()
{
    static Frame f;
    return f;
}

// Toolkit-thread state of the window.
struct Window {
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    cairo_surface_t* surface = nullptr;
};

Window& win()
{
    static Window w;
    return w;
}

std::array<std::atomic<bool>, 256>& held()
{
    static std::array<std::atomic<bool>, 256> keys{};
    return keys;
}

void set_held(int vk, bool down)
{
    if (vk > 0 && vk < 256)
        held()[static_cast<std::size_t>(vk)].store(down, std::memory_order_relaxed);
}

void release_all_keys()
{
    for (auto& key : held())
        key.store(false, std::memory_order_relaxed);
}

short to_short(double v)
{
    double f = std::floor(v);
    return static_cast<short>(std::clamp(f, -32768.0, 32767.0));
}

void push(unsigned short kind, double x, double y, short wheel = 0, unsigned char vk = 0)
{
    ExMessage m;
    m.message = kind;
    m.x = to_short(x);
    m.y = to_short(y);
    m.wheel = wheel;
    m.vkcode = vk;
    plat::input_queue().push(m);
}

// --- signal handlers (toolkit thread) ---

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer)
{
    Frame& f = frame();
    std::lock_guard guard(f.lock);
    if (win().surface == nullptr)
        return TRUE;
    cairo_surface_mark_dirty(win().surface);
    cairo_set_source_surface(cr, win().surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return TRUE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer)
{
    push(WM_MOUSEMOVE, e->x, e->y);
    return TRUE;
}

unsigned short button_message(guint button, bool down)
{
    if (button == 1)
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    if (button == 3)
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    return 0;
}

gboolean on_button(GtkWidget* widget, GdkEventButton* e, gpointer)
{
    // The toolkit adds a second event for double and triple clicks after the plain presses;
    // those presses are already queued.
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE)
        return TRUE;
    bool down = e->type == GDK_BUTTON_PRESS;
    if (down)
        gtk_widget_grab_focus(widget);
    if (unsigned short kind = button_message(e->button, down))
        push(kind, e->x, e->y);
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
    if (delta != 0)
        push(WM_MOUSEWHEEL, e->x, e->y, delta);
    return TRUE;
}

// The virtual key of the physical key, read at the keyboard's base level so that a key
// released with another modifier state than it was pressed with is still the same key.
int key_code(GtkWidget* widget, const GdkEventKey* e)
{
    guint base = e->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
    guint translated = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, GdkModifierType(0),
                                            e->group, &translated, nullptr, nullptr, nullptr))
        base = translated;
    return vk_from_keysym(base);
}

gboolean on_key(GtkWidget* widget, GdkEventKey* e, gpointer)
{
    bool down = e->type == GDK_KEY_PRESS;
    int vk = key_code(widget, e);
    if (vk == 0)
        return FALSE;
    set_held(vk, down);
    push(down ? WM_KEYDOWN : WM_KEYUP, 0, 0, 0, static_cast<unsigned char>(vk));
    return TRUE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer)
{
    // Releases arrive at the window that has the focus; without it a held key would stay down.
    release_all_keys();
    return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer)
{
    // The close box ends the program at once with status 0, as the game expects. The game's
    // thread is still running, so no destructors run: flush what was written and leave.
    std::fflush(nullptr);
    std::_Exit(0);
}

void create_window(int width, int height)
{
    Window& w = win();
    {
        Frame& f = frame();
        std::lock_guard guard(f.lock);
        f.width = width;
        f.height = height;
        f.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        f.damage.clear();
        w.surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(f.pixels.data()), CAIRO_FORMAT_RGB24, width, height,
            width * 4);
    }

    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w.window);
    gtk_window_set_title(window, "Qirn");
    gtk_window_set_icon_name(window, "qirn");
    gtk_window_set_resizable(window, FALSE);
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(w.window, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(w.window, "key-release-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(w.window, "focus-out-event", G_CALLBACK(on_focus_out), nullptr);

    w.area = gtk_drawing_area_new();
    gtk_widget_set_size_request(w.area, width, height);
    gtk_widget_set_can_focus(w.area, TRUE);
    gtk_widget_add_events(w.area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                      GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK);
    g_signal_connect(w.area, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(w.area, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
    g_signal_connect(w.area, "button-press-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(w.area, "button-release-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(w.area, "scroll-event", G_CALLBACK(on_scroll), nullptr);

    gtk_container_add(GTK_CONTAINER(w.window), w.area);
    gtk_widget_show_all(w.window);
    gtk_widget_grab_focus(w.area);
    gtk_window_present(window);
}

void destroy_window()
{
    Window& w = win();
    if (w.window != nullptr)
        gtk_widget_destroy(w.window);
    w.window = nullptr;
    w.area = nullptr;
    release_all_keys();
    Frame& f = frame();
    std::lock_guard guard(f.lock);
    if (w.surface != nullptr)
        cairo_surface_destroy(w.surface);
    w.surface = nullptr;
    f.damage.clear();
}

// Queues a redraw of everything that changed since the last time (toolkit thread).
void redraw_damage()
{
    std::vector<Rect> damage;
    {
        Frame& f = frame();
        std::lock_guard guard(f.lock);
        damage.swap(f.damage);
        f.redraw_posted = false;
    }
    if (win().area == nullptr)
        return;
    for (const Rect& r : damage)
        gtk_widget_queue_draw_area(win().area, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void add_damage(std::vector<Rect>& damage, const Rect& r)
{
    damage.push_back(r);
    if (damage.size() <= max_damage_rects)
        return;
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

void prepare_window_state()
{
    (void)frame();
    (void)win();
    (void)held();
}

GtkWindow* game_window()
{
    return win().window != nullptr ? GTK_WINDOW(win().window) : nullptr;
}

bool key_held(int vk)
{
    return vk > 0 && vk < 256 && held()[static_cast<std::size_t>(vk)].load(std::memory_order_relaxed);
}

}  // namespace plat::gtk

namespace plat::backend {

bool open_window(int width, int height)
{
    if (width <= 0 || height <= 0 || !gtk::ui().start())
        return false;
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
    if (f.pixels.empty() || width != f.width || height != f.height || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        Rect r = changed[i];
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, width);
        r.bottom = std::min(r.bottom, height);
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        auto row_bytes = static_cast<std::size_t>(r.right - r.left) * sizeof(std::uint32_t);
        for (int y = r.top; y < r.bottom; ++y) {
            std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(r.left);
            std::memcpy(f.pixels.data() + at, pixels + at, row_bytes);
        }
        gtk::add_damage(f.damage, r);
    }
    if (!f.damage.empty() && !f.redraw_posted) {
        f.redraw_posted = true;
        gtk::ui().post(gtk::redraw_damage);
    }
}

void close_window()
{
    if (gtk::ui().running())
        gtk::ui().call([] { gtk::destroy_window(); });
}

std::int64_t now_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void wait_us(std::int64_t microseconds)
{
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

void pump() {}

}  // namespace plat::backend
