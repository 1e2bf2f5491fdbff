// The modal text input box: a plain top-level window with a prompt, an edit field, OK and
// Cancel, run by its own modal loop on the calling (main) thread. The game window keeps
// running on its own thread meanwhile. The box takes the game window's scale and is centred on
// it, inside the screen's work area.
#include "backend.h"

#include "core.h"
#include "display.h"
#include "wide.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace plat::backend {
namespace {

constexpr wchar_t box_class[] = L"QirnInputBox";
constexpr int edit_id = 100;

struct BoxState {
    HWND edit = nullptr;
    bool done = false;
    bool accepted = false;
    std::wstring text;
};

LRESULT CALLBACK box_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* state = reinterpret_cast<BoxState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    case WM_COMMAND:
        if (!state) break;
        if (LOWORD(wparam) == IDOK) {
            const int length = GetWindowTextLengthW(state->edit);
            std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
            GetWindowTextW(state->edit, buffer.data(), length + 1);
            state->text.assign(buffer.data());
            state->accepted = true;
            state->done = true;
            return 0;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            state->done = true;
            return 0;
        }
        break;
    case WM_CLOSE:
        if (state) state->done = true;
        return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Line feeds become CR LF, which the static control breaks lines on.
std::wstring with_crlf(const std::wstring& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string cut_utf8(std::string text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

HWND child(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y, int w, int h,
           int id, HFONT font)
{
    HWND c = CreateWindowExW(cls == std::wstring(L"EDIT") ? WS_EX_CLIENTEDGE : 0, cls, text.c_str(),
                             WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                             nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return c;
}

}  // namespace

bool input_box(std::string& text, int maxcount, std::string_view prompt, std::string_view title,
               std::string_view default_text, int width, int height, bool only_ok)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = box_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = box_class;
    RegisterClassExW(&wc);

    // Sizes are given for 96 dots per inch; scale them, and the font, with the game window's
    // monitor. The client area is at least large enough for the prompt, the field and the
    // buttons, and no larger than the work area.
    HWND game = win::game_window();
    const int dpi = win::dpi_for_window(game);
    auto scaled = [dpi](int v) { return MulDiv(v, dpi, win::default_dpi); };
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    const RECT area = win::work_area(game);
    const SIZE extra = win::frame_size(0, 0, style, ex_style, dpi);
    const int client_w =
        std::min<int>(scaled(std::max(width > 0 ? width : 380, 240)), area.right - area.left - extra.cx);
    const int client_h =
        std::min<int>(scaled(std::max(height > 0 ? height : 120, 90)), area.bottom - area.top - extra.cy);
    const int margin = scaled(10), button_w = scaled(80), button_h = scaled(24), edit_h = scaled(22);

    BoxState state;
    HWND box = CreateWindowExW(ex_style, box_class, win::widen(title).c_str(), style, area.left, area.top,
                               client_w + extra.cx, client_h + extra.cy, nullptr, nullptr, instance, &state);
    if (!box) return false;
    win::centre_over(box, game);

    struct FontDeleter {
        void operator()(HFONT f) const { DeleteObject(f); }
    };
    const std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> owned_font(win::dialog_font(dpi));
    HFONT font = owned_font ? owned_font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const int prompt_w = client_w - 3 * margin - button_w;
    const int edit_y = client_h - margin - edit_h;
    child(box, L"STATIC", with_crlf(win::widen(prompt)), SS_LEFT, margin, margin, prompt_w,
          std::max(edit_y - 2 * margin, scaled(16)), -1, font);
    state.edit = child(box, L"EDIT", win::widen(default_text), WS_TABSTOP | ES_AUTOHSCROLL, margin, edit_y,
                       client_w - 2 * margin, edit_h, edit_id, font);
    if (maxcount > 1) SendMessageW(state.edit, EM_LIMITTEXT, static_cast<WPARAM>(maxcount - 1), 0);
    child(box, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, client_w - margin - button_w, margin,
          button_w, button_h, IDOK, font);
    if (!only_ok)
        child(box, L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, client_w - margin - button_w,
              margin + button_h + scaled(6), button_w, button_h, IDCANCEL, font);

    ShowWindow(box, SW_SHOWNORMAL);
    SetForegroundWindow(box);
    SetFocus(state.edit);
    SendMessageW(state.edit, EM_SETSEL, 0, -1);

    // The modal loop: Return presses OK, Escape Cancel (IsDialogMessage turns them into IDOK and
    // IDCANCEL), Tab moves between the controls.
    MSG msg;
    while (!state.done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && only_ok) continue;
        if (!IsDialogMessageW(box, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DestroyWindow(box);
    if (!state.accepted) return false;
    text = cut_utf8(win::narrow(state.text), maxcount > 0 ? static_cast<std::size_t>(maxcount - 1) : 0);
    return true;
}

}  // namespace plat::backend
