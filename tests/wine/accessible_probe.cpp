// A screen reader's view of the game window, for the accessibility tests under wine:
//   accessible_probe.exe OUT name         the client object's name and role, once
//   accessible_probe.exe OUT listen MS N  the client object's name each time the game raises a name
//                                         change, until N were heard or MS milliseconds passed
// Lines go to OUT as UTF-8, each written as soon as it is known: "name <text>", "role <number>",
// "heard <text>", "listening" once the hook is in place, "end" at the end. Exit status 0, or 2 for
// wrong arguments, 3 for no game window, 4 when the object or its name could not be had.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FILE* out = nullptr;

std::string utf8(const wchar_t* text, int length)
{
    if (length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

void line(const std::string& text)
{
    std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
}

// The object's own name, or false.
bool name_of(IAccessible* object, VARIANT child, std::string& name)
{
    BSTR text = nullptr;
    if (FAILED(object->get_accName(child, &text)) || text == nullptr) return false;
    name = utf8(text, static_cast<int>(SysStringLen(text)));
    SysFreeString(text);
    return true;
}

HWND game = nullptr;
unsigned long heard = 0;

void CALLBACK on_name_change(HWINEVENTHOOK, DWORD, HWND window, LONG object_id, LONG child_id, DWORD, DWORD)
{
    if (window != game || object_id != OBJID_CLIENT) return;
    IAccessible* object = nullptr;
    VARIANT child;
    VariantInit(&child);
    if (FAILED(AccessibleObjectFromEvent(window, object_id, child_id, &object, &child)) || object == nullptr) {
        line("error no object for the event");
        return;
    }
    std::string name;
    line(name_of(object, child, name) ? "heard " + name : std::string("error no name"));
    ++heard;
    object->Release();
}

int read_name()
{
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(game, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))) ||
        object == nullptr)
        return 4;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    std::string name;
    const bool named = name_of(object, self, name);
    if (named) line("name " + name);
    VARIANT role;
    VariantInit(&role);
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) line("role " + std::to_string(role.lVal));
    object->Release();
    return named ? 0 : 4;
}

int listen(DWORD milliseconds, unsigned long count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(game, &process);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, on_name_change,
                                         process, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr) return 4;
    line("listening");
    const DWORD end = GetTickCount() + milliseconds;
    while (heard < count) {
        const DWORD now = GetTickCount();
        if (static_cast<LONG>(end - now) <= 0) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    UnhookWinEvent(hook);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string mode = argv[2];
    if (mode != "name" && !(mode == "listen" && argc == 5)) return 2;
    out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 2;
    game = FindWindowW(L"QirnGameWindow", nullptr);
    if (game == nullptr) {
        line("error no game window");
        return 3;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = mode == "name" ? read_name() : listen(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)),
                                                            std::strtoul(argv[4], nullptr, 10));
    line("end");
    CoUninitialize();
    std::fclose(out);
    return status;
}
