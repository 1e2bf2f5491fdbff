// The system calls only the installer needs, on Windows: the console's code page for the batch
// script it writes, short (8.3) names for folders that code page cannot spell, its own command
// line and the folders that an unattended install creates. All strings are UTF-8.
//
// Owned by: platform (win32, target platform_win32_installer). Called from the main thread.
#pragma once

#include <optional>
#include <string>

namespace sys {

// The text in the console's OEM code page, in which the command processor reads batch files;
// nullopt when a character has no exact form there.
std::optional<std::string> to_console_code_page(const std::string& utf8);

// The short (8.3) form of an existing path, in UTF-8; "" when the volume gives none.
std::string short_path(const std::string& path);

// The process's whole command line as it was given (the program first), read with the wide
// call and turned into UTF-8; nullopt when it holds no valid text.
std::optional<std::string> command_line();

// Whether the folder exists.
bool folder_exists(const std::string& folder);

// Removes the folder if it is empty; false otherwise.
bool remove_empty_folder(const std::string& folder);

}  // namespace sys
