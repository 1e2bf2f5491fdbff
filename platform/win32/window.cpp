// The game window on a thread of its own: it owns a copy of the last presented frame, paints it
// on WM_PAINT and hands mouse and key messages to the shared input queue.
#include "backend.h"

#include "input_bridge.h"

#include <windows.h>
#include <windowsx.h>
#include <mmsystem.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::backend {
namespace {

constexpr UINT close_request = WM_APP + 1;
constexpr wchar_t window_class[] = L"QirnGameWindow";

struct Window {
    std::mutex frame_mutex;  // guards the frame below; taken by present() and WM_PAINT
    std::vector<std::uint32_t> frame;
    int width = 0;
    int height = 0;

    std::mutex state_mutex;  // guards everything below
    std::condition_variable changed;
    HWND hwnd = nullptr;
    bool starting = false;
    bool running = false;
};

// Kept alive until the process ends: the window thread may still paint while static
// destructors run after main returns.
Window& window() {
    static Window* const instance = std::make_unique<Window>().release();
    return *instance;
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Window& w = window();
    {
        std::lock_guard lock(w.frame_mutex);
        if (w.frame.empty()) {
            PatBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, BLACKNESS);
        } else {
            // 0x00RRGGBB words are exactly a top-down 32-bit DIB; the paint clip limits the work
            // to the invalid rectangles.
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = w.width;
            info.bmiHeader.biHeight = -w.height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            SetDIBitsToDevice(dc, 0, 0, w.width, w.height, 0, 0, 0, w.height, w.frame.data(), &info,
                              DIB_RGB_COLORS);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        win::push_input(static_cast<unsigned short>(message), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), 0, 0);
        return 0;
    case WM_MOUSEWHEEL: {
        POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // screen coordinates
        ScreenToClient(hwnd, &p);
        win::push_input(WM_MOUSEWHEEL, p.x, p.y, GET_WHEEL_DELTA_WPARAM(wparam), 0);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
        win::push_input(static_cast<unsigned short>(message), 0, 0, 0, static_cast<int>(wparam));
        return 0;
    case WM_CLOSE:
        // The close box ends the program at once, wherever the main thread is.
        ExitProcess(0);
    case close_request:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

void register_class(HINSTANCE instance) {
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

void window_thread(int width, int height) {
    Window& w = window();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    register_class(instance);

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND hwnd = CreateWindowExW(0, window_class, L"Qirn", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                nullptr);
    {
        std::lock_guard lock(w.state_mutex);
        w.hwnd = hwnd;
        w.starting = false;
        w.running = hwnd != nullptr;
    }
    w.changed.notify_all();
    if (!hwnd) return;

    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    {
        std::lock_guard lock(w.state_mutex);
        w.hwnd = nullptr;
        w.running = false;
    }
    w.changed.notify_all();
}

HWND current_window() {
    Window& w = window();
    std::lock_guard lock(w.state_mutex);
    return w.hwnd;
}

}  // namespace

bool open_window(int width, int height) {
    Window& w = window();
    std::unique_lock lock(w.state_mutex);
    if (w.running) return true;
    {
        std::lock_guard frame_lock(w.frame_mutex);
        w.width = width;
        w.height = height;
        w.frame.assign(static_cast<std::size_t>(width) * height, 0);
    }
    w.starting = true;
    // Detached: the thread ends with its message loop (close_window waits for that), or with
    // the process.
    std::thread(window_thread, width, height).detach();
    w.changed.wait(lock, [&] { return !w.starting; });
    return w.running;
}

void present(const std::uint32_t* pixels, int width, int height, const Rect* changed, int count) {
    Window& w = window();
    HWND hwnd = current_window();
    if (!hwnd) return;
    std::vector<RECT> dirty;
    {
        std::lock_guard lock(w.frame_mutex);
        if (width != w.width || height != w.height) return;
        for (int i = 0; i < count; ++i) {
            const int left = std::max(0, changed[i].left), right = std::min(width, changed[i].right);
            const int top = std::max(0, changed[i].top), bottom = std::min(height, changed[i].bottom);
            if (left >= right || top >= bottom) continue;
            for (int y = top; y < bottom; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * width;
                std::copy(pixels + row + left, pixels + row + right, w.frame.begin() + row + left);
            }
            dirty.push_back(RECT{left, top, right, bottom});
        }
    }
    for (const RECT& r : dirty) InvalidateRect(hwnd, &r, FALSE);
}

void close_window() {
    Window& w = window();
    std::unique_lock lock(w.state_mutex);
    if (!w.running) return;
    PostMessageW(w.hwnd, close_request, 0, 0);
    w.changed.wait(lock, [&] { return !w.running; });
}

std::int64_t now_us() {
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
    void operator()(HANDLE h) const {
        if (h) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A high-resolution waitable timer where the system has one; otherwise the system timer is set
// to 1 ms once so that Sleep can pace 1/120 s frames.
HANDLE pacing_timer() {
    thread_local Handle timer = [] {
        Handle t(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
        if (!t) {
            static const bool once = (timeBeginPeriod(1), true);
            (void)once;
        }
        return t;
    }();
    return timer.get();
}

}  // namespace

void wait_us(std::int64_t microseconds) {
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

// Input arrives on the window thread by itself; nothing to deliver here.
void pump() {}

}  // namespace plat::backend
