// The installer's system calls (installer_system.h), with the wide calls of Windows.
#include "installer_system.h"

#include "wide.h"

#include <windows.h>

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

}  // namespace sys
