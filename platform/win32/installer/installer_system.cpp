// The installer's system calls (installer_system.h), with the wide calls of Windows.
#include "installer_system.h"

#include "wide.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace sys {

namespace {

// Held apart from the system's own value, which later calls such as closing a handle may
// overwrite. It is per thread, so last_file_error has to be asked on the thread where the call
// failed. A success does not reset it.
thread_local DWORD last_error = 0;

// Keeps the error of the call that just failed, for last_file_error; returns false.
bool failed()
{
    last_error = GetLastError();
    return false;
}

}  // namespace

FileError last_file_error()
{
    switch (last_error) {
    case 0: return FileError::none;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return FileError::disk_full;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return FileError::no_rights;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FileError::in_use;
    default: return FileError::other;
    }
}

// Gives nullopt when a character would be lost in the system's OEM code page. The text is
// measured, converted, then converted back and compared with the original.
std::optional<std::string> to_console_code_page(const std::string& utf8)
{
    if (utf8.empty()) return std::string{};
    const std::wstring wide = plat::win::widen(utf8);
    if (wide.empty()) return std::nullopt;  // not valid UTF-8
    // UTF-8 is handled before the calls below, because WideCharToMultiByte rejects both the
    // no-best-fit flag and the used-default pointer for it.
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

// The path has to exist, or GetShortPathNameW fails and the result is empty. On a volume without
// short names the result can still hold long ones.
std::string short_path(const std::string& path)
{
    const std::wstring wide = plat::win::file_path(path);
    if (wide.empty()) return {};
    const DWORD needed = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD n = GetShortPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    // The first call's count includes the closing null, the second's does not, so a success is
    // below the buffer's size. A larger count means that the path needs more room than was
    // measured.
    if (n == 0 || n >= buffer.size()) return {};
    std::wstring_view result(buffer.data(), n);
    // \\?\UNC\server\share becomes \\server\share, and \\?\C:\X becomes C:\X. The UNC form is
    // tested first because it also begins with the shorter prefix.
    if (result.substr(0, 8) == L"\\\\?\\UNC\\") return "\\\\" + plat::win::narrow(result.substr(8));
    if (result.substr(0, 4) == L"\\\\?\\") return plat::win::narrow(result.substr(4));
    return plat::win::narrow(result);
}

// An empty string means an empty command line; nullopt means one that has no UTF-8 form.
std::optional<std::string> command_line()
{
    const std::wstring_view wide = GetCommandLineW();
    if (wide.empty()) return std::string{};
    std::string text = plat::win::narrow(wide);
    if (text.empty()) return std::nullopt;  // an unpaired surrogate
    return text;
}

// Names come in the order the file system gives them, without their path. A failed search looks
// the same as no match. A pattern such as * also matches the entries . and .., which are not
// filtered out here.
std::vector<std::string> folder_names(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> names;
    std::string query = folder;
    if (query.empty() || query.back() != '\\') query += '\\';
    const std::wstring wide = plat::win::file_path(query + pattern);
    if (wide.empty()) return names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchLimitToDirectories, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // The search's limit to directories is only a hint that the file system may ignore, so the
        // attribute decides.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.push_back(plat::win::narrow(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool folder_exists(const std::string& folder)
{
    const std::wstring wide = plat::win::file_path(folder);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // The failure value has all bits set, so without the first test a failed query would pass for
    // a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// RemoveDirectoryW refuses a folder that still has entries, so no contents are lost. Its error is
// not kept for last_file_error.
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
    // Two copies would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    // Tests for CreateFileW's failure value only; a null handle would count as open. Handles from
    // CreatePipe and CreateProcessW are therefore wrapped only after those calls have succeeded.
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    // The handle is forgotten after the first try, so the destructor does nothing after an
    // explicit close, and closing again reports true.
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

// Makes the last folder of the path only: its parents have to exist. A folder that is already
// there counts as a failure.
bool make_folder(const std::string& folder)
{
    const std::wstring wide = plat::win::file_path(folder);
    return (!wide.empty() && CreateDirectoryW(wide.c_str(), nullptr)) || failed();
}

// An existing file is emptied at the open, so a failure partway leaves a short file in its place.
// Nobody else can open the file while it is being written.
bool write_whole_file(const std::string& path, std::span<const unsigned char> bytes)
{
    const std::wstring wide = plat::win::file_path(path);
    if (wide.empty()) return false;
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return failed();
    // In pieces of at most 64 MiB: one call's count is a DWORD.
    constexpr std::size_t piece = std::size_t{64} << 20;
    // 150 MiB go out as 64, 64 and 22. Advancing by the count really written lets a partial write
    // continue where it stopped.
    for (std::size_t at = 0; at < bytes.size();) {
        const DWORD want = static_cast<DWORD>(std::min(piece, bytes.size() - at));
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data() + at, want, &written, nullptr)) return failed();
        // A write that succeeds with no bytes would repeat forever. It is reported as a full disk,
        // with the code set by hand because the system gave none.
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return failed();
        }
        at += written;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return failed();
    if (static_cast<unsigned long long>(size.QuadPart) != bytes.size()) {
        SetLastError(ERROR_DISK_FULL);
        return failed();
    }
    // Closed here rather than by the destructor, which would drop the result of a failed close.
    return file.close() || failed();
}

// With no flags set, an existing target is not replaced and a file is not copied to another
// volume; both count as failures.
bool move_path(const std::string& from, const std::string& to)
{
    const std::wstring wide_from = plat::win::file_path(from);
    const std::wstring wide_to = plat::win::file_path(to);
    return (!wide_from.empty() && !wide_to.empty() && MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0)) ||
           failed();
}

// Tries up to 21 times with 20 pauses of 100 ms, about two seconds, but only while the file is in
// use. Any other error, a missing file included, returns false at once.
bool remove_file_patiently(const std::string& path)
{
    const std::wstring wide = plat::win::file_path(path);
    if (wide.empty()) return false;
    for (int attempt = 0;; ++attempt) {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        // DeleteFileW refuses a read-only file, so the attribute has to go first.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (DeleteFileW(wide.c_str())) return true;
        // Called to keep the code that last_file_error sorts on the next line.
        failed();
        if (last_file_error() != FileError::in_use || attempt == 20) return false;
        Sleep(100);
    }
}

// Finds out by opening the file and closing it again; nothing is written. A missing file counts as
// refused, since only an existing one is opened.
WriteAccess write_access(const std::string& path)
{
    const std::wstring wide = plat::win::file_path(path);
    if (wide.empty()) return WriteAccess::refused;
    // Every kind of sharing is offered: only a holder that shares no writing refuses, and a
    // running program's own executable is never opened for writing.
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return WriteAccess::possible;
    failed();
    // failed() only reads the code, so it is still there; the copy is needed because
    // GetFileAttributesW below may change it.
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return WriteAccess::in_use;
    // A read-only file is not opened for writing, but it can be moved aside and removed.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Access denied has several causes, and only a read-only file gets a second try. That one asks
    // for the right to delete, which the read-only attribute does not block.
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_READONLY)) {
        Handle moving(CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (moving) return WriteAccess::possible;
        failed();
        if (GetLastError() == ERROR_SHARING_VIOLATION) return WriteAccess::in_use;
    }
    return WriteAccess::refused;
}

// The path is given even when the folder does not exist; create_desktop_folder makes it.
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

// True means only that the command processor was started, not that the command succeeded.
bool start_shell_command(const std::string& command)
{
    const std::wstring wide = plat::win::widen(command);
    if (wide.empty()) return false;
    // Left open on purpose: the command processor reads this pipe until this process ends.
    return _wpopen(wide.c_str(), L"w") != nullptr;
}

bool append_to_file(const std::string& path, std::span<const unsigned char> bytes)
{
    const std::wstring wide = plat::win::file_path(path);
    if (wide.empty()) return false;
    // A script that appends to the same file holds it for a moment: tried again for a second.
    HANDLE opened = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 50; ++attempt) {
        // With append as the only write right, data lands at the file's current end, even if
        // another program has added to it since the open.
        opened = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a sharing violation is worth waiting for; any other error leaves the loop and is
        // kept by failed() below.
        if (opened != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(20);
    }
    Handle file(opened);
    if (!file) return failed();
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        return failed();
    return file.close() || failed();
}

// The folder is named, not created or checked.
std::string user_programs_folder()
{
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT,
                                buffer)))
        return {};
    return plat::win::narrow(buffer) + "\\Programs";
}

std::string temp_folder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // A count above MAX_PATH is the size the buffer would have needed, not a path length.
    if (n == 0 || n > MAX_PATH) return {};
    std::wstring_view folder(buffer, n);
    if (folder.size() > 3 && folder.back() == L'\\') folder.remove_suffix(1);
    return plat::win::narrow(folder);
}

// Creates a real file and writes to it. The process id keeps installers running at the same time
// apart, CREATE_NEW leaves an existing file untouched, and the probe is deleted when its handle
// closes.
bool folder_writable(const std::string& folder)
{
    const std::wstring probe =
        plat::win::file_path(folder + "\\qirn-setup-" + std::to_string(GetCurrentProcessId()) + ".tmp");
    if (probe.empty()) return false;
    Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) return failed();
    DWORD written = 0;
    const char byte = 0;
    // One byte is written because an empty file can often be created even where no room for data
    // is left.
    const bool wrote = WriteFile(file.get(), &byte, 1, &written, nullptr) && written == 1;
    if (!wrote) failed();
    return file.close() && wrote;
}

namespace {

// With the full path, the program that runs does not depend on the current folder or the search
// path.
std::wstring command_processor()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return L"cmd.exe";
    return std::wstring(buffer, n) + L"\\cmd.exe";
}

}  // namespace

// Runs the script in its folder without a window and waits until started_line shows up in its
// output. True means the line was seen, and the script runs on. False means that it did not start,
// that its output ended first or that limit_ms passed; after the limit the script is not stopped.
bool start_batch(const std::string& folder, const std::string& script, const std::string& started_line,
                 unsigned limit_ms)
{
    const std::wstring directory = plat::win::widen(folder);
    const std::wstring name = plat::win::widen(script);
    if (directory.empty() || name.empty()) return false;

    // TRUE makes the handles inheritable, without which the child could not use them as its
    // standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return failed();
    Handle reader(read_end);
    Handle writer(write_end);
    // The child gets the write end only. If it also held a read end, the pipe would keep a reader
    // after this process closed its own.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // A script that asks for input reads an end of file at once instead of waiting for a key.
    Handle nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing ? nothing.get() : nullptr;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    const std::wstring program = command_processor();
    // /d skips AutoRun commands, /v:off keeps exclamation marks literal and /c ends the processor
    // after the script. The name goes in unquoted, so it has to be free of blanks. The string is
    // not const because CreateProcessW may write into it.
    std::wstring line = L"\"" + program + L"\" /d /v:off /c " + name;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        directory.c_str(), &startup, &process))
        return failed();
    // Closing the process and thread handles does not end the child.
    Handle child(process.hProcess);
    CloseHandle(process.hThread);
    writer.close();  // only the child writes now: the pipe ends when it does

    std::string seen;
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD waiting = 0;
        // Peeking does not block, whereas a read on a silent child would, and the time limit would
        // not be checked.
        if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr)) return false;  // ended
        if (waiting > 0) {
            char buffer[512];
            DWORD got = 0;
            if (!ReadFile(read_end, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr)) return false;
            seen.append(buffer, got);
            // The collected text is searched, not just the new piece, since the line can arrive
            // split over two reads.
            if (seen.find(started_line) != std::string::npos) return true;
            // Bounds the memory and keeps a tail long enough for a split line: with a line of 20
            // characters, 65600 collected ones lose the first 65580.
            if (seen.size() > 65536) seen.erase(0, seen.size() - started_line.size());
            continue;
        }
        // The unsigned difference survives the counter's wrap: from 4294967290 to 10 is 16 ms.
        if (GetTickCount() - start > limit_ms) return false;
        Sleep(10);
    }
}

}  // namespace sys
