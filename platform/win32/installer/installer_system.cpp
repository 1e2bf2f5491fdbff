// The installer's system calls (installer_system.h), with the wide calls of Windows.
#include "installer_system.h"

#include "wide.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace sys {

std::optional<std::string> to_console_code_page(const std::string& utf8)
{
    if (utf8.empty()) return std::string{};
    const std::wstring wide = plat::win::widen(utf8);
    if (wide.empty()) return std::nullopt;  // not valid UTF-8
    if (GetOEMCP() == CP_UTF8) return utf8;

    const int length = static_cast<int>(wide.size());
    BOOL used_default = FALSE;
    // No best-fit mapping: "é" must not quietly become "e" in a code page without it.
    const int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0,
                                      nullptr, &used_default);
    if (n <= 0 || used_default) return std::nullopt;
    std::string text(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), length, text.data(), n, nullptr,
                            &used_default) != n ||
        used_default)
        return std::nullopt;

    // The reader must get back exactly these characters.
    const int m = MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0);
    if (m != length) return std::nullopt;
    std::wstring back(static_cast<std::size_t>(m), L'\0');
    MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, text.data(), n, back.data(), m);
    if (back != wide) return std::nullopt;
    return text;
}

std::string short_path(const std::string& path)
{
    const std::wstring wide = plat::win::file_path(path);
    if (wide.empty()) return {};
    const DWORD needed = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD n = GetShortPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return {};
    std::wstring_view result(buffer.data(), n);
    if (result.substr(0, 8) == L"\\\\?\\UNC\\") return "\\\\" + plat::win::narrow(result.substr(8));
    if (result.substr(0, 4) == L"\\\\?\\") return plat::win::narrow(result.substr(4));
    return plat::win::narrow(result);
}

std::optional<std::string> command_line()
{
    const std::wstring_view wide = GetCommandLineW();
    if (wide.empty()) return std::string{};
    std::string text = plat::win::narrow(wide);
    if (text.empty()) return std::nullopt;  // an unpaired surrogate
    return text;
}

bool folder_exists(const std::string& folder)
{
    const std::wstring wide = plat::win::file_path(folder);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool remove_empty_folder(const std::string& folder)
{
    const std::wstring wide = plat::win::file_path(folder);
    return !wide.empty() && RemoveDirectoryW(wide.c_str());
}

namespace {

// A handle closed when it goes out of scope; close() reports the result.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool close()
    {
        if (h_ == INVALID_HANDLE_VALUE) return true;
        const bool closed = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE h_;
};

}  // namespace

bool make_folder(const std::string& folder)
{
    const std::wstring wide = plat::win::file_path(folder);
    return !wide.empty() && CreateDirectoryW(wide.c_str(), nullptr);
}

bool write_whole_file(const std::string& path, std::span<const unsigned char> bytes)
{
    const std::wstring wide = plat::win::file_path(path);
    if (wide.empty()) return false;
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // In pieces of at most 64 MiB: one call's count is a DWORD.
    constexpr std::size_t piece = std::size_t{64} << 20;
    for (std::size_t at = 0; at < bytes.size();) {
        const DWORD want = static_cast<DWORD>(std::min(piece, bytes.size() - at));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + at, want, &written, nullptr) || written == 0) return false;
        at += written;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || static_cast<unsigned long long>(size.QuadPart) != bytes.size())
        return false;
    return file.close();
}

bool move_path(const std::string& from, const std::string& to)
{
    const std::wstring wide_from = plat::win::file_path(from);
    const std::wstring wide_to = plat::win::file_path(to);
    return !wide_from.empty() && !wide_to.empty() && MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0);
}

WriteAccess write_access(const std::string& path)
{
    const std::wstring wide = plat::win::file_path(path);
    if (wide.empty()) return WriteAccess::refused;
    // Every kind of sharing is offered: only a holder that shares no writing refuses, and a
    // running program's own executable is never opened for writing.
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return WriteAccess::possible;
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? WriteAccess::in_use
                                                                             : WriteAccess::refused;
}

std::string desktop_folder_path()
{
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOP | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT,
                                buffer)))
        return {};
    return plat::win::narrow(buffer);
}

bool create_desktop_folder()
{
    wchar_t buffer[MAX_PATH] = {};
    return SUCCEEDED(
        SHGetFolderPathW(nullptr, CSIDL_DESKTOP | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer));
}

bool start_shell_command(const std::string& command)
{
    const std::wstring wide = plat::win::widen(command);
    if (wide.empty()) return false;
    // Left open on purpose: the command processor reads this pipe until this process ends.
    return _wpopen(wide.c_str(), L"w") != nullptr;
}

}  // namespace sys
