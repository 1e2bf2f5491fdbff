// The game window on a thread of its own: it keeps the last presented frame scaled to its client
// area, paints it on WM_PAINT and hands mouse and key messages to the shared input queue, with
// pointer positions mapped back to canvas pixels. The window is DPI-aware: it opens at the
// display's scale where that fits and follows the user's resizing and moves between monitors.
#include "backend.h"

#include "accessible.h"
#include "display.h"
#include "input.h"
#include "keys.h"
#include "system.h"
#include "viewport.h"
#include "wide.h"

#include <windows.h>
#include <windowsx.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace plat::backend {
namespace {

constexpr UINT close_request = WM_APP + 1;
constexpr wchar_t window_class[] = L"QirnGameWindow";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;  // a sizing border and the maximize box

struct Window {
    std::mutex frame_mutex;  // guards the frame below; taken by present(), WM_SIZE, WM_PAINT, input
    ScaledFrame frame;

    std::mutex state_mutex;  // guards everything below
    std::condition_variable changed;
    HWND hwnd = nullptr;
    bool starting = false;
    bool running = false;

    bool closing = false;  // window thread only: close_window asked for the window's end

    // The program ends through sys::end_program, which runs no destructors. A program that
    // returns from main with the window open (a test) stops the window's thread here first.
    ~Window() { stop(); }
    void stop();
};

Window& window()
{
    static Window instance;
    return instance;
}

// Asks the window thread to close the window and waits until its message loop has ended.
void Window::stop()
{
    std::unique_lock lock(state_mutex);
    if (!running) return;
    PostMessageW(hwnd, close_request, 0, 0);
    changed.wait(lock, [&] { return !running; });
}

void paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Window& w = window();
    {
        std::lock_guard lock(w.frame_mutex);
        const ScaledFrame& f = w.frame;
        if (f.width() == 0 || f.height() == 0) {
            PatBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, BLACKNESS);
        } else {
            // 0x00RRGGBB words are exactly a top-down 32-bit DIB; the paint clip limits the work
            // to the invalid rectangles.
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = f.width();
            info.bmiHeader.biHeight = -f.height();
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, 0, 0, f.width(), f.height(), 0, 0, 0, f.height(), f.pixels(), &info,
                              DIB_RGB_COLORS);
        }
    }
    EndPaint(hwnd, &ps);
}

void resize_frame(HWND hwnd, int width, int height)
{
    Window& w = window();
    {
        std::lock_guard lock(w.frame_mutex);
        w.frame.resize(width, height);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The canvas pixel under a client pixel, or nothing in the bars beside the picture.
std::optional<Point> canvas_point(int x, int y)
{
    Window& w = window();
    std::lock_guard lock(w.frame_mutex);
    return client_to_canvas(w.frame.viewport(), x + 0.5, y + 0.5);
}

// A client point on the canvas's scale, also where it lies beside the picture.
CanvasPoint canvas_scale_point(double x, double y)
{
    Window& w = window();
    std::lock_guard lock(w.frame_mutex);
    return client_to_canvas_scale(w.frame.viewport(), x, y);
}

// The client sizes for the window at its scale on its monitor (plat::window_size): the room is
// the monitor's work area less the window's frame.
WindowSize client_sizes(HWND hwnd, int dpi)
{
    const RECT area = win::work_area(hwnd);
    const SIZE frame = win::frame_size(0, 0, window_style, 0, dpi);
    Window& w = window();
    std::lock_guard lock(w.frame_mutex);
    const Viewport& v = w.frame.viewport();
    return window_size(v.canvas_width, v.canvas_height, dpi, win::default_dpi,
                       area.right - area.left - frame.cx, area.bottom - area.top - frame.cy);
}

// Gives the window its start size and moves it inside the work area where it would stick out.
void fit_to_monitor(HWND hwnd)
{
    const int dpi = win::dpi_for_window(hwnd);
    const WindowSize client = client_sizes(hwnd, dpi);
    const SIZE size = win::frame_size(client.width, client.height, window_style, 0, dpi);
    const RECT area = win::work_area(hwnd);
    RECT now;
    GetWindowRect(hwnd, &now);
    const int x = std::max<int>(area.left, std::min<int>(now.left, area.right - size.cx));
    const int y = std::max<int>(area.top, std::min<int>(now.top, area.bottom - size.cy));
    SetWindowPos(hwnd, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The first file of a drop on the window is handed to the program (the shared request).
void hand_in_dropped(HDROP drop)
{
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length > 0) {
        std::wstring path(length + 1, L'\0');
        if (DragQueryFileW(drop, 0, path.data(), length + 1) == length) {
            path.resize(length);
            if (std::string utf8 = win::narrow(path); !utf8.empty()) input::hand_in_file(std::move(utf8));
        }
    }
    DragFinish(drop);
}

void push_pointer(UINT message, int x, int y, int wheel)
{
    // In a bar a move leaves every button and a press reaches none (the shared input state).
    input::post_mouse(static_cast<unsigned short>(message), canvas_point(x, y), wheel);
}

// Touch input (Windows 8 and later), looked up at run time so that the game starts on older
// systems. A finger's messages feed the shared gestures instead of the mouse.
using GetPointerTypeFn = BOOL(WINAPI*)(UINT32, DWORD*);
GetPointerTypeFn pointer_type_function()
{
    static const auto fn = reinterpret_cast<GetPointerTypeFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetPointerType")));
    return fn;
}

constexpr UINT pointer_update = 0x0245, pointer_down = 0x0246, pointer_up = 0x0247;
constexpr UINT pointer_capture_changed = 0x024C;
constexpr DWORD touch_pointer = 2;

bool is_touch(WPARAM wparam)
{
    DWORD type = 0;
    const auto fn = pointer_type_function();
    return fn && fn(static_cast<UINT32>(LOWORD(wparam)), &type) && type == touch_pointer;
}

void post_touch(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // screen coordinates
    ScreenToClient(hwnd, &p);
    const int finger = LOWORD(wparam);
    input::TouchPhase phase = input::TouchPhase::move;
    if (message == pointer_down)
        phase = input::TouchPhase::begin;
    else if (message == pointer_up)
        phase = input::TouchPhase::end;
    else if (message == pointer_capture_changed)
        phase = input::TouchPhase::cancel;
    if (phase == input::TouchPhase::begin && !canvas_point(p.x, p.y)) return;
    const CanvasPoint c = canvas_scale_point(p.x + 0.5, p.y + 0.5);
    input::post_touch(phase, finger, c.x, c.y);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: paint(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        // Minimized, no one plays: the playing time stands until the window comes back.
        input::post_shown(wparam != SIZE_MINIMIZED);
        if (wparam != SIZE_MINIMIZED) resize_frame(hwnd, LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_GETMINMAXINFO: {
        const int dpi = win::dpi_for_window(hwnd);
        const WindowSize client = client_sizes(hwnd, dpi);
        const SIZE size = win::frame_size(client.min_width, client.min_height, window_style, 0, dpi);
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{size.cx, size.cy};
        return 0;
    }
    case WM_DROPFILES: {
        hand_in_dropped(reinterpret_cast<HDROP>(wparam));
        return 0;
    }
    case WM_DPICHANGED: {
        // Moved to a monitor with another scale: the system's suggested rectangle keeps the
        // window's size in physical terms.
        const RECT* r = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // Asks for WM_MOUSELEAVE once the pointer leaves the window.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        push_pointer(message, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), 0);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: push_pointer(message, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), 0); return 0;
    case WM_MOUSEWHEEL: {
        POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // screen coordinates
        ScreenToClient(hwnd, &p);
        push_pointer(WM_MOUSEWHEEL, p.x, p.y, GET_WHEEL_DELTA_WPARAM(wparam));
        return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
        input::post_key(win::key_of(static_cast<unsigned>(wparam), static_cast<long>(lparam)),
                        message == WM_KEYDOWN);
        return 0;
    case WM_KILLFOCUS:
        // Releases go to the window with the focus: without it a held key would stay down.
        input::release_all();
        input::post_focus(false);
        return 0;
    case WM_SETFOCUS: input::post_focus(true); return 0;
    case WM_MOUSELEAVE: input::post_mouse(WM_MOUSEMOVE, std::nullopt); return 0;
    case WM_GETOBJECT: return win::answer_get_object(hwnd, wparam, lparam);
    case pointer_down:
    case pointer_update:
    case pointer_up:
    case pointer_capture_changed:
        if (!is_touch(wparam)) return DefWindowProcW(hwnd, message, wparam, lparam);
        post_touch(hwnd, message, wparam, lparam);
        return 0;
    case WM_CLOSE:
        // The close box ends the program at once with status 0, wherever the main thread is.
        sys::end_program(0);
    case close_request:
        window().closing = true;
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        win::forget_accessible();
        // Destroyed without close_window asking for it: the program ends as by the close box.
        if (!window().closing) sys::end_program(0);
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

void register_class(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hIcon = LoadIconW(instance, L"QIRN");
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"QIRN", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.lpszClassName = window_class;
    RegisterClassExW(&wc);  // already registered when the window is opened a second time
}

void window_thread(int width, int height)
{
    Window& w = window();
    const win::ComApartment com;  // other programs reach the window's accessible object through it
    HINSTANCE instance = GetModuleHandleW(nullptr);
    register_class(instance);

    // Created hidden at the system's chosen place, then sized for the monitor it landed on.
    const SIZE frame = win::frame_size(width, height, window_style, 0, win::default_dpi);
    HWND hwnd = CreateWindowExW(0, window_class, L"Qirn", window_style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.cx, frame.cy, nullptr, nullptr, instance, nullptr);
    if (hwnd) {
        fit_to_monitor(hwnd);
        DragAcceptFiles(hwnd, TRUE);
    }
    w.closing = false;
    {
        std::lock_guard lock(w.state_mutex);
        w.hwnd = hwnd;
        w.starting = false;
        w.running = hwnd != nullptr;
        w.changed.notify_all();
    }
    if (!hwnd) return;

    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Notified under the lock: once it is released, a program that returns from main may
    // destroy the window's state (Window::stop), and this thread touches it no more.
    std::lock_guard lock(w.state_mutex);
    w.hwnd = nullptr;
    w.running = false;
    w.changed.notify_all();
}

HWND current_window()
{
    Window& w = window();
    std::lock_guard lock(w.state_mutex);
    return w.hwnd;
}

}  // namespace

bool open_window(int width, int height)
{
    Window& w = window();
    std::unique_lock lock(w.state_mutex);
    if (w.running) return true;
    win::make_dpi_aware();
    {
        // A black canvas until the first frame.
        const std::vector<std::uint32_t> black(static_cast<std::size_t>(width) * height, 0);
        const Rect whole{0, 0, width, height};
        std::lock_guard frame_lock(w.frame_mutex);
        w.frame.update(black.data(), width, height, &whole, 1);
    }
    w.starting = true;
    // Detached: the thread ends with its message loop (close_window waits for that), or with
    // the process.
    std::thread(window_thread, width, height).detach();
    w.changed.wait(lock, [&] { return !w.starting; });
    return w.running;
}

void present(const std::uint32_t* pixels, int width, int height, const Rect* changed, int count)
{
    Window& w = window();
    HWND hwnd = current_window();
    if (!hwnd) return;
    std::vector<Rect> dirty;
    {
        std::lock_guard lock(w.frame_mutex);
        dirty = w.frame.update(pixels, width, height, changed, count);
    }
    for (const Rect& r : dirty) {
        const RECT rect{r.left, r.top, r.right, r.bottom};
        InvalidateRect(hwnd, &rect, FALSE);
    }
}

void close_window() { window().stop(); }

std::int64_t now_us()
{
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::int64_t c = counter.QuadPart;
    return c / frequency * 1'000'000 + c % frequency * 1'000'000 / frequency;
}

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const
    {
        if (h) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A high-resolution waitable timer where the system has one; otherwise the system timer is set
// to 1 ms once so that Sleep can pace 1/120 s frames.
HANDLE pacing_timer()
{
    thread_local Handle timer = [] {
        Handle t(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS));
        if (!t) {
            static const bool once = (timeBeginPeriod(1), true);
            (void)once;
        }
        return t;
    }();
    return timer.get();
}

}  // namespace

void wait_us(std::int64_t microseconds)
{
    if (microseconds <= 0) return;
    if (HANDLE timer = pacing_timer()) {
        LARGE_INTEGER due;
        due.QuadPart = -microseconds * 10;  // relative, in 100 ns units
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer, INFINITE);
            return;
        }
    }
    Sleep(static_cast<DWORD>((microseconds + 500) / 1000));
}

void idle_wait(std::uint64_t since, std::int64_t) { input::wait_for_post(since, 1'000'000); }

// Input arrives on the window thread by itself; nothing to deliver here.
void pump() {}

}  // namespace plat::backend

namespace plat::win {

HWND game_window() { return backend::current_window(); }

}  // namespace plat::win
