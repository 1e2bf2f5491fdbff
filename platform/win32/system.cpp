// The system facade on Windows: wide calls at the boundary, UTF-8 inside.
#include "system.h"  // before windows.h, whose macros share names with its constants

#include "command_line.h"
#include "backend.h"
#include "display.h"
#include "wide.h"

#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>
#include <commdlg.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <vector>

namespace plat::backend {

int message_box(std::string_view text, std::string_view caption, unsigned style)
{
    const win::CentreNextWindow centred(win::game_window());
    return MessageBoxW(nullptr, win::widen(text).c_str(), win::widen(caption).c_str(), style);
}

void sleep_ms(unsigned milliseconds) { Sleep(milliseconds); }

}  // namespace plat::backend

namespace sys {

using plat::win::file_path;
using plat::win::narrow;
using plat::win::set_working_directory;
using plat::win::widen;

std::string program_path()
{
    // The buffer grows until the whole path fits: long folders are not cut at the classic limit.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            std::wstring_view path(buffer.data(), n);
            // Hand out the plain form; our own file calls add the long-path prefix where needed.
            if (path.substr(0, 8) == L"\\\\?\\UNC\\") return "\\\\" + narrow(path.substr(8));
            if (path.substr(0, 4) == L"\\\\?\\") return narrow(path.substr(4));
            return narrow(path);
        }
        if (buffer.size() >= 1 << 16) return {};
        buffer.resize(buffer.size() * 2);
    }
}

void hide_console()
{
    // Only a console that Windows made for this program (started from Explorer, a link or a
    // file's open command) is hidden. A console shared with other processes is the user's own
    // (a command prompt, a batch file): it stays, and the program's output and exit status
    // still reach it.
    HWND console = GetConsoleWindow();
    if (!console) return;
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1) ShowWindow(console, SW_HIDE);
}

bool touch_screen()
{
#ifndef SM_MAXIMUMTOUCHES
#define SM_MAXIMUMTOUCHES 95
#endif
    return GetSystemMetrics(SM_MAXIMUMTOUCHES) > 0;
}

std::vector<std::string> arguments(int argc, char** argv)
{
    int count = 0;
    struct LocalFreer {
        void operator()(LPWSTR* p) const { LocalFree(p); }
    };
    std::unique_ptr<LPWSTR, LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> result;
    if (!wide) {
        for (int i = 0; i < argc; ++i)
            result.emplace_back(argv[i]);
        return result;
    }
    for (int i = 0; i < count; ++i)
        result.push_back(narrow(wide.get()[i]));
    return result;
}

bool start_detached(const std::string& program, const std::vector<std::string>& args)
{
    // The program as a file (long-path prefix where needed); the command line carries its plain
    // name as entry 0.
    const std::wstring application = file_path(program);
    if (application.empty()) return false;
    std::vector<std::wstring> wide_args;
    for (const auto& a : args)
        wide_args.push_back(widen(a));
    std::wstring command = plat::win::build_command_line(widen(program), wide_args);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The path goes in as the program itself, never through a command interpreter; the command
    // line is writable memory as CreateProcessW requires.
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool change_directory(const std::string& folder) { return set_working_directory(folder); }

File open_file(const std::string& path, const char* mode)
{
    const std::wstring wide = file_path(path);
    const std::wstring wide_mode = widen(mode ? mode : "");
    if (wide.empty() || wide_mode.empty()) return nullptr;
    return File(_wfopen(wide.c_str(), wide_mode.c_str()));
}

bool remove_file(const std::string& path)
{
    const std::wstring wide = file_path(path);
    return !wide.empty() && DeleteFileW(wide.c_str());
}

bool file_exists(const std::string& path)
{
    const std::wstring wide = file_path(path);
    if (wide.empty()) return false;
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::string absolute_path(const std::string& path)
{
    const std::wstring wide = widen(path);
    if (wide.empty()) return path;
    // The system's own resolution: drive-relative ("C:maze.mma") and rooted ("\\maze.mma")
    // forms included.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return path;
        if (n < full.size()) {
            full.resize(n);
            return narrow(full);
        }
        full.resize(n);
    }
}

namespace {

// The system's words for an error code, without the line end it ends with.
std::string system_reason(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring words = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text) LocalFree(text);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' '))
        words.pop_back();
    return words.empty() ? "error " + std::to_string(error) : narrow(words);
}

struct HandleCloser {
    void operator()(HANDLE h) const
    {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

FileContent read_regular_file(const std::string& path, std::size_t limit)
{
    FileContent result;
    auto failed = [&result](DWORD error) {
        result.status = FileContent::Status::failed;
        result.reason = system_reason(error);
        return result;
    };
    const std::wstring wide = file_path(path);
    if (wide.empty()) return failed(ERROR_INVALID_NAME);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        result.status = FileContent::Status::folder;
        return result;
    }
    // Opening never waits: a pipe without a free instance fails at once, a device opens and is
    // refused below by its type before anything is read.
    std::unique_ptr<void, HandleCloser> file(CreateFileW(wide.c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return failed(GetLastError());
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        result.status = FileContent::Status::not_regular;
        return result;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return failed(GetLastError());
    if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > limit) {
        result.status = FileContent::Status::too_large;
        return result;
    }
    // One byte more than the size, to see a file that grew meanwhile.
    std::string bytes(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit) break;
            bytes.resize(std::min<std::size_t>(limit + 1, std::max<std::size_t>(got * 2, 4096)));
        }
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
        if (!ReadFile(file.get(), bytes.data() + got, want, &n, nullptr)) return failed(GetLastError());
        if (n == 0) break;
        got += n;
    }
    if (got > limit) {
        result.status = FileContent::Status::too_large;
        return result;
    }
    bytes.resize(got);
    result.status = FileContent::Status::read;
    result.bytes = std::move(bytes);
    return result;
}

namespace {

bool is_directory(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the root of an absolute wide path ends: "C:\", "\\?\C:\", "\\?\UNC\server\share\".
std::size_t root_length(const std::wstring& path)
{
    std::size_t start = 0;
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        start = 8;
    } else if (path.rfind(L"\\\\?\\", 0) == 0) {
        start = 4;
    } else if (path.rfind(L"\\\\", 0) == 0) {
        start = 2;
    }
    if (start == 8 || start == 2) {
        // server and share
        std::size_t slash = path.find_first_of(L"\\/", start);
        if (slash == std::wstring::npos) return path.size();
        slash = path.find_first_of(L"\\/", slash + 1);
        return slash == std::wstring::npos ? path.size() : slash + 1;
    }
    if (path.size() >= start + 2 && path[start + 1] == L':') {
        return path.size() > start + 2 && (path[start + 2] == L'\\' || path[start + 2] == L'/') ? start + 3
                                                                                                : start + 2;
    }
    if (!path.empty() && (path[0] == L'\\' || path[0] == L'/')) return 1;
    return 0;
}

}  // namespace

bool create_directories(const std::string& folder)
{
    std::wstring path = file_path(folder);
    if (path.empty()) return false;
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    if (is_directory(path)) return true;

    // One component at a time, from the root down.
    const std::size_t root = root_length(path);
    std::size_t position = root;
    while (position <= path.size()) {
        std::size_t slash = path.find_first_of(L"\\/", position);
        if (slash == std::wstring::npos) slash = path.size();
        if (slash > position) {
            const std::wstring prefix = path.substr(0, slash);
            if (!CreateDirectoryW(prefix.c_str(), nullptr) && !is_directory(prefix)) return false;
        }
        position = slash + 1;
    }
    return is_directory(path);
}

}  // namespace sys

namespace plat::backend {

using win::narrow;
using win::widen;

std::string save_file_name(std::string_view filter, const std::string& default_extension)
{
    // The filter keeps its zero separators; the list must end in two zeros.
    std::wstring wide_filter = widen(filter);
    while (wide_filter.size() < 2 || wide_filter[wide_filter.size() - 1] != L'\0' ||
           wide_filter[wide_filter.size() - 2] != L'\0')
        wide_filter.push_back(L'\0');
    const std::wstring extension = widen(default_extension);

    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = nullptr;
    ofn.lpstrFilter = wide_filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.Flags = OFN_PATHMUSTEXIST;
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    if (!GetSaveFileNameW(&ofn)) return {};
    return narrow(file.data());
}

}  // namespace plat::backend

namespace sys {

using plat::win::narrow;

std::int64_t unix_time()
{
    // FILETIME counts 100 ns steps since 1601-01-01; 11644473600 s lie between that and 1970.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10'000'000ull) - 11'644'473'600ll;
}

void set_title(std::string_view title, std::optional<std::uint32_t>, bool)
{
    // The window's own thread sets it (the call waits for that thread, which never waits for
    // this one).
    if (HWND window = plat::win::game_window()) SetWindowTextW(window, widen(title).c_str());
}

// The window has shown the finish itself; nothing is left open to show a summary in.
void set_summary(const std::vector<std::string>&, const std::string&) {}

std::string user_data_folder()
{
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
    return narrow(buffer);
}

bool replace_file(const std::string& from, const std::string& to)
{
    const std::wstring wide_from = file_path(from);
    const std::wstring wide_to = file_path(to);
    if (wide_from.empty() || wide_to.empty()) return false;
    // Write-through: the move returns once it is on the disk.
    return MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void FileLock::release()
{
    // The region's lock goes with the handle.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

FileLock lock_file(const std::string& path, unsigned wait_ms)
{
    const std::wstring wide = file_path(path);
    if (wide.empty()) return FileLock{};
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FileLock{};
    FileLock lock{reinterpret_cast<std::intptr_t>(file)};
    // A byte-range lock on the first byte: it holds between processes and ends with the handle or
    // the process.
    const ULONGLONG until = GetTickCount64() + wait_ms;
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return lock;
        if (GetTickCount64() >= until) return FileLock{};
        Sleep(2);
    }
}

bool locks_exclude_others() { return true; }

}  // namespace sys

// The actions are offered by the window itself: the side bar drawn on the canvas. The said texts
// and the contrast preference are in accessible.cpp.
namespace plat::backend {

void declare_actions(const std::vector<sys::Action>&) {}

}  // namespace plat::backend
