// Conversions between the UTF-8 strings used inside and the wide strings of the Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace plat::win {

// UTF-8 to UTF-16; malformed input gives an empty string (no call then finds such a file).
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8 with full decoding of surrogate pairs; an unpaired surrogate gives "".
std::string narrow(std::wstring_view text);

// A file-system path for the wide calls. A path too long for the classic limit is made absolute
// and given the \\?\ prefix (\\?\UNC\ for a share), so long folders work everywhere.
// A relative path is taken relative to the working directory set by set_working_directory.
std::wstring file_path(std::string_view path);

// Makes `folder` the working directory. A folder too long to be the system's current directory
// becomes the base of relative paths given to file_path instead. False when it is no folder.
bool set_working_directory(std::string_view folder);

}  // namespace plat::win
