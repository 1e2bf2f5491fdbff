// The system calls only the installer needs, on Windows: the console's code page for the batch
// script it writes, short (8.3) names for folders that code page cannot spell, its own command
// line, the folders that an unattended install creates, the checked file operations that put
// an installation in place all at once, and starting the configuration script. All strings are UTF-8.
//
// Owned by: platform (win32, target platform_win32_installer). Called from the main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sys {

// The text in the console's OEM code page, in which the command processor reads batch files;
// nullopt when a character has no exact form there.
std::optional<std::string> to_console_code_page(const std::string& utf8);

// The short (8.3) form of an existing path, in UTF-8; "" when the volume gives none.
std::string short_path(const std::string& path);

// The process's whole command line as it was given (the program first), read with the wide
// call and turned into UTF-8; nullopt when it holds no valid text.
std::optional<std::string> command_line();

// The names of the folders in `folder` whose names match `pattern` ("qirn-*"); none when it
// cannot be read.
std::vector<std::string> folder_names(const std::string& folder, const std::string& pattern);

// Whether the folder exists.
bool folder_exists(const std::string& folder);

// Removes the folder if it is empty; false otherwise.
bool remove_empty_folder(const std::string& folder);

// Creates one folder whose parent exists; false when it could not be made.
bool make_folder(const std::string& folder);

// Writes the whole file (created, or emptied when it exists) with the system's own calls, so
// that no library buffer holds data back: true only when every byte was written and the file
// was closed without an error. A full drive gives false.
bool write_whole_file(const std::string& path, std::span<const unsigned char> bytes);

// Renames a file or folder; never replaces what is at `to`.
bool move_path(const std::string& from, const std::string& to);

// Removes a file, read-only or not. A file that another program holds for a moment (a scanner)
// is tried again for up to about two seconds.
bool remove_file_patiently(const std::string& path);

// Whether an existing file could be replaced now: `in_use` when a running program holds it (a
// running executable, or a file another program keeps open without sharing), `refused` for
// every other reason (a folder, no rights). A read-only file can be replaced: it is moved aside
// and removed.
enum class WriteAccess { possible, in_use, refused };
WriteAccess write_access(const std::string& path);

// Where the current user's desktop folder is, whether or not it exists; "" when the system
// cannot tell.
std::string desktop_folder_path();
// Creates the desktop folder (with its missing parents) as the system does for its known
// folders; false when it is still not there.
bool create_desktop_folder();

// Hands one command line to the command processor (cmd.exe) with its standard input a pipe from
// this process, and returns without waiting for it. The pipe is closed when this process ends.
// False when the command processor could not be started.
bool start_shell_command(const std::string& command);

// Starts the batch file `script` (a plain file name) of `folder` in a command processor of its
// own (no window, no AutoRun, no delayed expansion) that goes on after this process ends. The
// folder is the new process's working directory, so that no command line names it. Waits until
// the script prints `started_line` on its standard output: true then; false when it ended or
// fell silent for `limit_ms` before that (the script could not be read or run).
bool start_batch(const std::string& folder, const std::string& script, const std::string& started_line,
                 unsigned limit_ms);

// Why the last file operation of this thread failed, as far as a message to the user goes.
enum class FileError { none, disk_full, no_rights, in_use, other };
FileError last_file_error();

// Appends the bytes to the file, which is made when missing; other programs may read and append
// to it meanwhile (one that holds it alone for a moment is waited for). False when they could not
// all be written.
bool append_to_file(const std::string& path, std::span<const unsigned char> bytes);

// The current user's own programs folder (%LOCALAPPDATA%\Programs), whether or not it exists;
// "" when the system cannot tell.
std::string user_programs_folder();

// The folder for temporary files, as the system gives it to this user ("" when it gives none).
std::string temp_folder();
// Whether a file can be made and removed in the folder.
bool folder_writable(const std::string& folder);

// Message box buttons the installer asks with, beside those of system.h.
inline constexpr unsigned MB_RETRYCANCEL = 0x05;
inline constexpr int IDRETRY = 4;

}  // namespace sys
