#include "wide.h"

#include "utf16.h"

#include <windows.h>

#include <vector>

namespace plat::win {

std::wstring widen(std::string_view text) {
    auto converted = utf8_to_utf16(text);
    if (!converted) return {};
    return {converted->begin(), converted->end()};
}

std::string narrow(std::wstring_view text) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
    return utf16_to_utf8(units).value_or(std::string{});
}

namespace {

bool has_prefix(std::wstring_view path, std::wstring_view prefix) {
    return path.substr(0, prefix.size()) == prefix;
}

std::wstring full_path(const std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return {};
        if (n < buffer.size()) return {buffer.data(), n};
        buffer.resize(n + 1);
    }
}

}  // namespace

std::wstring file_path(std::string_view path) {
    std::wstring wide = widen(path);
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
