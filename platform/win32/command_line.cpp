#include "command_line.h"

namespace plat::win {

std::wstring quote_argument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote are doubled so that they stay backslashes.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring build_command_line(const std::wstring& program, const std::vector<std::wstring>& args)
{
    // The program name is parsed by simpler rules (no escapes): always quote it; a quote can
    // never be part of a Windows file name.
    std::wstring line = L"\"" + program + L"\"";
    for (const auto& a : args) {
        line += L' ';
        line += quote_argument(a);
    }
    return line;
}

}  // namespace plat::win
