// Building a command line that the receiving program's argument parser splits back into exactly
// the given arguments (the quoting rules of CommandLineToArgvW and the C runtime).
#pragma once

#include <string>
#include <vector>

namespace plat::win {

// Quotes one argument when it is empty or holds a blank, tab, line end or quote; backslashes are
// doubled only where they precede a quote.
std::wstring quote_argument(const std::wstring& argument);

// The program, then each argument, separated by single blanks.
std::wstring build_command_line(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace plat::win
