/*
 * Works out the scale, frame size, work area and dialog font for a window, and centres one window
 * over another, with or without the newer scaling calls. Optional system calls come from one table
 * filled on first use; where an entry is null or fails, older calls take over. CentreNextWindow
 * shares a thread-local hook and target with centre_on_activate, which hands the window about to
 * be activated to centre_over and then removes the hook.
 */
#include "display.h"

#include <algorithm>

namespace plat::win {
namespace {

// Calls that newer systems have; each is null where the system lacks it.
using SetContextFn = BOOL(WINAPI*)(HANDLE);
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using SetAwareFn = BOOL(WINAPI*)();
using DpiForWindowFn = UINT(WINAPI*)(HWND);
using DpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using ParametersForDpiFn = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

// Fn has to match the exported function's real signature and calling convention, because the casts
// check nothing. The result is null when either the module or the name is missing, so callers test
// it before use.
template <class Fn>
Fn lookup(const wchar_t* module, const char* name)
{
    HMODULE m = GetModuleHandleW(module);
    if (!m) m = LoadLibraryW(module);  // stays loaded for the process's life
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

struct Calls {
    SetContextFn set_context = lookup<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext");
    SetAwarenessFn set_awareness = lookup<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness");
    SetAwareFn set_aware = lookup<SetAwareFn>(L"user32.dll", "SetProcessDPIAware");
    DpiForWindowFn dpi_for_window = lookup<DpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    DpiForMonitorFn dpi_for_monitor = lookup<DpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    AdjustForDpiFn adjust_for_dpi = lookup<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    ParametersForDpiFn parameters_for_dpi =
        lookup<ParametersForDpiFn>(L"user32.dll", "SystemParametersInfoForDpi");
};

const Calls& calls()
{
    // Filled once, by whichever caller comes first; after that the table is only read.
    static const Calls c;
    return c;
}

// The last fallback for the scale. The result is kept above zero because dialog_font divides by
// it.
int system_dpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : default_dpi;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : default_dpi;
}

// The awareness contexts are fixed handle values of the system's interface.
const HANDLE per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
const HANDLE per_monitor = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
constexpr int process_per_monitor = 2;    // PROCESS_PER_MONITOR_DPI_AWARE
constexpr int monitor_effective_dpi = 0;  // MDT_EFFECTIVE_DPI

}  // namespace

void make_dpi_aware()
{
    const Calls& c = calls();
    // Each call fails with "access denied" once a mode is set (by the manifest or an earlier
    // call): that mode stays.
    if (c.set_context) {
        // The error is read right after the call, before another call can replace it. An error
        // other than access denied moves on to the next older mode.
        if (c.set_context(per_monitor_v2) || GetLastError() == ERROR_ACCESS_DENIED) return;
        if (c.set_context(per_monitor) || GetLastError() == ERROR_ACCESS_DENIED) return;
    }
    if (c.set_awareness) {
        const HRESULT r = c.set_awareness(process_per_monitor);
        // This call reports through its HRESULT, not through GetLastError.
        if (SUCCEEDED(r) || r == E_ACCESSDENIED) return;
    }
    if (c.set_aware) c.set_aware();
}

int dpi_for_window(HWND window)
{
    const Calls& c = calls();
    if (window && c.dpi_for_window) {
        // GetDpiForWindow gives 0 for an invalid window; the monitor's value is tried next.
        if (const UINT dpi = c.dpi_for_window(window)) return static_cast<int>(dpi);
    }
    if (window && c.dpi_for_monitor) {
        UINT x = 0, y = 0;
        if (SUCCEEDED(c.dpi_for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
                                        monitor_effective_dpi, &x, &y)) &&
            y > 0)
            return static_cast<int>(y);
    }
    return system_dpi();
}

SIZE frame_size(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi)
{
    // The adjusting calls move the edges outwards, so left and top can turn negative and the size
    // is taken as a difference. An empty client area gives the frame alone, which is how input_box
    // uses it. FALSE leaves out room for a menu bar.
    RECT r{0, 0, client_width, client_height};
    const Calls& c = calls();
    if (!(c.adjust_for_dpi && c.adjust_for_dpi(&r, style, FALSE, ex_style, static_cast<UINT>(dpi))))
        AdjustWindowRectEx(&r, style, FALSE, ex_style);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

RECT work_area(HWND window)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    // Starts as the whole primary screen, which stays the answer if the query below fails.
    RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

HFONT dialog_font(int dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    const Calls& c = calls();
    if (c.parameters_for_dpi &&
        c.parameters_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi)))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    // Older systems give the font at the system's scale.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // The sign is kept: a height of -12 at a system scale of 96 becomes -18 at 144.
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, system_dpi());
        return CreateFontIndirectW(&metrics.lfMessageFont);
    }
    LOGFONTW font{};
    // Nine points, at 72 to the inch, make 12 pixels at 96 dpi and 18 at 144. The minus sign asks
    // for character height rather than cell height.
    font.lfHeight = -MulDiv(9, dpi, 72);
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(font.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

void centre_over(HWND box, HWND over)
{
    RECT b, o;
    if (!GetWindowRect(box, &b)) return;
    const RECT area = work_area(over);
    if (!over || !GetWindowRect(over, &o)) o = area;
    const int w = b.right - b.left, h = b.bottom - b.top;
    // Centred, then pushed inside the work area (its top left corner wins when the box is larger).
    const int x = std::max<int>(area.left, std::min<int>((o.left + o.right - w) / 2, area.right - w));
    // For a box 400 high over a window from 600 to 1100, the centred top is (1700 - 400) / 2 =
    // 650; a work area ending at 1040 pulls it up to 640.
    const int y = std::max<int>(area.top, std::min<int>((o.top + o.bottom - h) / 2, area.bottom - h));
    SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// The hook of the current thread and the window to centre over; one box at a time per thread.
thread_local HHOOK centre_hook = nullptr;
thread_local HWND centre_target = nullptr;

LRESULT CALLBACK centre_on_activate(int code, WPARAM wparam, LPARAM lparam)
{
    // Copied because centre_hook is cleared below, before the call is passed on.
    HHOOK hook = centre_hook;
    if (code == HCBT_ACTIVATE && hook) {
        centre_over(reinterpret_cast<HWND>(wparam), centre_target);
        UnhookWindowsHookEx(hook);
        centre_hook = nullptr;
    }
    return CallNextHookEx(hook, code, wparam, lparam);
}

}  // namespace

CentreNextWindow::CentreNextWindow(HWND over)
{
    // With no target, or with another object's hook still waiting on this thread, hook_ stays null
    // and the destructor leaves that other hook alone.
    if (!over || centre_hook) return;
    centre_target = over;
    centre_hook = SetWindowsHookExW(WH_CBT, centre_on_activate, nullptr, GetCurrentThreadId());
    hook_ = centre_hook;
}

CentreNextWindow::~CentreNextWindow()
{
    // Once the hook has fired, centre_hook no longer equals hook_, so it is not removed twice. The
    // object has to be destroyed on the thread that made it, since centre_hook is per thread.
    if (hook_ && centre_hook == hook_) {
        UnhookWindowsHookEx(hook_);
        centre_hook = nullptr;
    }
}

}  // namespace plat::win
