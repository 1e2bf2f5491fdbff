// Screen metrics for a DPI-aware program: the scale of a window or monitor, frame sizes at a
// given scale, work areas, and where the game window is. The newer system calls are looked up
// at run time, so the program still starts on systems without them (they fall back to the
// system-wide scale).
#pragma once

#include <windows.h>

namespace plat::win {

inline constexpr int default_dpi = 96;

// Asks for per-monitor scaling (v2, else v1, else system-wide) unless the manifest already set a
// mode. Called once before the first window opens.
void make_dpi_aware();

// Dots per inch of the monitor that shows `window`; the system's value when the call is missing.
int dpi_for_window(HWND window);

// The frame around a client area of the given size, at the given scale: the window rectangle's
// width and height for that client area.
SIZE frame_size(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi);

// The work area (the screen less task bars) of the monitor nearest to `window`.
RECT work_area(HWND window);

// The font for dialogs (message font of the system) at the given scale; delete with DeleteObject.
HFONT dialog_font(int dpi);

// Moves `box` so that it is centred over `over` and lies within `over`'s work area.
void centre_over(HWND box, HWND over);

// While alive, the next window this thread activates (a message box) is centred over `over`.
class CentreNextWindow {
public:
    explicit CentreNextWindow(HWND over);
    ~CentreNextWindow();
    CentreNextWindow(const CentreNextWindow&) = delete;
    CentreNextWindow& operator=(const CentreNextWindow&) = delete;

private:
    HHOOK hook_ = nullptr;
};

// The open game window, or null. Safe from any thread.
HWND game_window();

}  // namespace plat::win
