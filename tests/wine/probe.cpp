// A tiny Windows program for the facade tests: writes its own path (sys::program_path) and then
// each of its arguments, one per line, into the file named by its first argument.
// With --box-text FILE CAPTION it writes instead the text of the message box with that caption
// (waited for up to 20 s) into FILE, as UTF-8, for the window tests.
#include "system.h"

#include <windows.h>

#include <string>

namespace {

int write_box_text(const std::string& file, const std::string& caption)
{
    std::wstring wide(caption.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, caption.data(), static_cast<int>(caption.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    HWND box = nullptr;
    for (int i = 0; i < 200 && !(box = FindWindowW(L"#32770", wide.c_str())); ++i)
        Sleep(100);
    if (!box) return 5;
    // The text of a message box is its static control 0xFFFF.
    wchar_t text[8192] = {};
    const int n = GetDlgItemTextW(box, 0xFFFF, text, 8192);
    std::string utf8(static_cast<std::size_t>(n) * 4, '\0');
    utf8.resize(WideCharToMultiByte(CP_UTF8, 0, text, n, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr));
    sys::File f = sys::open_file(file, "wb");
    return f && std::fwrite(utf8.data(), 1, utf8.size(), f.get()) == utf8.size() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args = sys::arguments(argc, argv);
    if (args.size() < 2) return 2;
    if (args[1] == "--box-text") return args.size() == 4 ? write_box_text(args[2], args[3]) : 2;
    std::string text = sys::program_path() + "\n";
    for (std::size_t i = 2; i < args.size(); ++i)
        text += args[i] + "\n";
    text += "end\n";
    // Written under a temporary name and renamed, so a reader never sees half a file.
    const std::string partial = args[1] + ".part";
    {
        sys::File f = sys::open_file(partial, "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f.get()) != text.size()) return 3;
    }
    return std::rename(partial.c_str(), args[1].c_str()) == 0 ? 0 : 4;
}
