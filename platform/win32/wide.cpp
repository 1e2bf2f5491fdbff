#include "wide.h"

#include "utf16.h"

#include <windows.h>

#include <vector>

namespace plat::win {

std::wstring widen(std::string_view text)
{
    auto converted = utf8_to_utf16(text);
    if (!converted) return {};
    return {converted->begin(), converted->end()};
}

std::string narrow(std::wstring_view text)
{
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
    return utf16_to_utf8(units).value_or(std::string{});
}

namespace {

bool has_prefix(std::wstring_view path, std::wstring_view prefix)
{
    return path.substr(0, prefix.size()) == prefix;
}

std::wstring full_path(const std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return {};
        if (n < buffer.size()) return {buffer.data(), n};
        buffer.resize(n + 1);
    }
}

// The working directory when it is too long for the system to take as its current directory
// (empty otherwise): relative paths are then resolved against it here.
std::wstring& long_working_directory()
{
    static std::wstring folder;
    return folder;
}

// Drive-absolute ("C:\..."), rooted ("\\...") and device paths are not relative; "C:x" is
// treated as relative to the drive, which the system resolves itself.
bool is_relative(std::wstring_view path)
{
    if (path.empty()) return false;
    if (path[0] == L'\\' || path[0] == L'/') return false;
    return !(path.size() >= 2 && path[1] == L':');
}

}  // namespace

bool set_working_directory(std::string_view folder)
{
    const std::wstring wide = widen(folder);
    if (wide.empty()) return false;
    if (SetCurrentDirectoryW(wide.c_str())) {
        long_working_directory().clear();
        return true;
    }
    // A folder past the classic length limit cannot be the process's current directory unless
    // the system allows long paths; it still can be the base of every relative path opened
    // through this facade.
    const std::wstring full = file_path(folder);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    long_working_directory() = full_path(full);
    return true;
}

std::wstring file_path(std::string_view path)
{
    std::wstring wide = widen(path);
    if (!wide.empty() && is_relative(wide) && !long_working_directory().empty())
        wide = long_working_directory() + L"\\" + wide;
    // Below this length every call takes the path as it is (directories need room for a 8.3 name).
    constexpr std::size_t classic_limit = MAX_PATH - 12;
    if (wide.size() < classic_limit || has_prefix(wide, L"\\\\?\\")) return wide;
    std::wstring full = full_path(wide);
    if (full.empty()) return wide;
    if (has_prefix(full, L"\\\\.\\") || has_prefix(full, L"\\\\?\\")) return full;
    if (has_prefix(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace plat::win
