// The system facade in a browser: the page's own dialogs, saving as a download, opening through
// the browser's file chooser, and the program's files, which the page keeps (glue.js): the
// pictures it fetched before the program started, the files handed in, and what the program
// writes that is no download. The installer's part of the facade has no meaning here and is not
// built.
#include "system.h"

#include "backend.h"
#include "core.h"
#include "input.h"
#include "memory_file.h"
#include "web.h"
#include "web_program.h"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

// clang-format off
// The page's modal dialogs (glue.js). The string results are allocated with malloc.
EM_ASYNC_JS(int, js_message_box, (const char* text, const char* caption, int style), {
    return await Qirn.messageBox(UTF8ToString(text), UTF8ToString(caption), style);
});
EM_ASYNC_JS(char*, js_input_box, (const char* prompt, const char* title, const char* value, int only_ok), {
    const text = await Qirn.inputBox(UTF8ToString(prompt), UTF8ToString(title), UTF8ToString(value), only_ok);
    return text === null ? 0 : allocateUTF8(text);
});
EM_ASYNC_JS(char*, js_choose_file, (const char* accept), {
    const path = await Qirn.chooseFile(UTF8ToString(accept));
    return path === null ? 0 : allocateUTF8(path);
});
EM_JS(void, js_download, (const char* name, const void* bytes, int size), {
    Qirn.download(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, js_restart, (), { Qirn.restartOnExit(); });
EM_JS(int, js_touch_screen, (), { return Qirn.touchScreen() ? 1 : 0; });
// The page's files, by absolute path: a file's size (-1: none there), its bytes, a new content,
// its removal, and whether a folder holds any file.
EM_JS(double, js_file_size, (const char* path), { return Qirn.fileSize(UTF8ToString(path)); });
EM_JS(void, js_read_file, (const char* path, void* into), { Qirn.readFile(UTF8ToString(path), into); });
// Storing and renaming give 1 when done, 0 when refused, -1 when the storage is full.
EM_JS(int, js_store_file, (const char* path, const void* bytes, int size), {
    return Qirn.storeFile(UTF8ToString(path), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(int, js_rename_file, (const char* from, const char* to), {
    return Qirn.renameFile(UTF8ToString(from), UTF8ToString(to));
});
// The browser's exclusive lock of this name, shared by every page of the site: a handle above 0
// once had, 0 in a browser without such locks (had at once), -1 when not had within `wait_ms`.
EM_ASYNC_JS(int, js_lock, (const char* name, int wait_ms), {
    return await Qirn.lock(UTF8ToString(name), wait_ms);
});
EM_JS(void, js_unlock, (int handle), { Qirn.unlock(handle); });
EM_JS(int, js_shared_locks, (), { return Qirn.sharedLocks() ? 1 : 0; });
// The page's title and address, and what its "Game over" box says.
EM_JS(void, js_set_title, (const char* title, double number, int daily), {
    Qirn.setTitle(UTF8ToString(title), number < 0 ? null : number, daily !== 0);
});
EM_JS(void, js_set_summary, (const char* lines, const char* share), {
    Qirn.setSummary(UTF8ToString(lines).split('\n').filter((line) => line.length > 0), UTF8ToString(share));
});
EM_JS(int, js_remove_file, (const char* path), { return Qirn.removeFile(UTF8ToString(path)) ? 1 : 0; });
EM_JS(int, js_has_folder, (const char* path), { return Qirn.hasFolder(UTF8ToString(path)) ? 1 : 0; });
// clang-format on

namespace {

// The folder of the program's file (web_program.h).
std::string program_folder()
{
    const std::string_view file = plat::web::program_file;
    return std::string(file.substr(0, file.find_last_of('/')));
}

struct FreeString {
    void operator()(char* p) const { std::free(p); }
};
using JsString = std::unique_ptr<char, FreeString>;

std::string take(char* p)
{
    JsString owned(p);
    return owned ? std::string(owned.get()) : std::string();
}

// The working folder, which relative paths start from.
std::string& working_folder()
{
    static std::string folder = "/";
    return folder;
}

std::string resolved(const std::string& path) { return plat::web::resolve_path(working_folder(), path); }

bool folder_exists(const std::string& folder) { return folder == "/" || js_has_folder(folder.c_str()); }

// A result of js_store_file or js_rename_file as success, with errno set on failure.
bool stored(int result)
{
    if (result > 0) return true;
    errno = result < 0 ? ENOSPC : EACCES;
    return false;
}

// A path in the page's local storage (user_data_folder), where every folder is there.
bool kept(const std::string& at) { return at == "/kept" || at.starts_with("/kept/"); }

}  // namespace

namespace plat::backend {

int message_box(std::string_view text, std::string_view caption, unsigned style)
{
    input::release_all();  // a key's release would go to the box
    return js_message_box(std::string(text).c_str(), std::string(caption).c_str(), static_cast<int>(style));
}

void sleep_ms(unsigned milliseconds) { web::wait_ms(milliseconds); }

}  // namespace plat::backend

namespace sys {

std::string program_path() { return plat::web::program_file; }

void hide_console() {}

bool touch_screen() { return js_touch_screen() != 0; }

std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> result;
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        result.emplace_back(argv[i]);
    return result;
}

bool start_detached(const std::string& program, const std::vector<std::string>& args)
{
    // The only program the game starts is itself: the page loads again when this one ends.
    if (program != plat::web::program_file || !args.empty()) return false;
    js_restart();
    return true;
}

bool change_directory(const std::string& folder)
{
    const std::string at = resolved(folder);
    if (!folder_exists(at)) return false;
    working_folder() = at;
    return true;
}

File open_file(const std::string& path, const char* mode)
{
    if (!mode || !*mode) return File{};
    const bool writes = std::strchr(mode, 'w') || std::strchr(mode, 'a');
    if (std::optional<std::string> name = writes ? plat::web::download_name(path) : std::nullopt) {
        auto to_download = [name = std::move(*name)](std::vector<char>&& bytes) {
            js_download(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
            return true;
        };
        return File{plat::web::open_memory_file({}, mode, std::move(to_download))};
    }
    const std::string at = resolved(path);
    const double size = js_file_size(at.c_str());
    if (size < 0) {
        // Nothing there yet: only a new file, in a folder that exists.
        const std::string folder = at.substr(0, std::max<std::size_t>(at.find_last_of('/'), 1));
        if (folder_exists(at)) {
            errno = EISDIR;
            return File{};
        }
        if (mode[0] == 'r' || !(kept(folder) || folder_exists(folder))) {
            errno = ENOENT;
            return File{};
        }
    }
    std::vector<char> bytes;
    if (size > 0 && mode[0] != 'w') {
        bytes.resize(static_cast<std::size_t>(size));
        js_read_file(at.c_str(), bytes.data());
    }
    return File{plat::web::open_memory_file(std::move(bytes), mode, [at](std::vector<char>&& written) {
        return stored(js_store_file(at.c_str(), written.data(), static_cast<int>(written.size())));
    })};
}

bool remove_file(const std::string& path) { return js_remove_file(resolved(path).c_str()) != 0; }

bool file_exists(const std::string& path)
{
    const std::string at = resolved(path);
    return at == "/kept" || js_file_size(at.c_str()) >= 0 || folder_exists(at);
}

// Paths keep the page's own resolution against its working folder.
std::string absolute_path(const std::string& path) { return path; }

// The page's files are whole in memory: only folders can be refused here, and the size.
FileContent read_regular_file(const std::string& path, std::size_t limit)
{
    FileContent result;
    const std::string at = resolved(path);
    if (folder_exists(at)) {
        result.status = FileContent::Status::folder;
        return result;
    }
    const double size = js_file_size(at.c_str());
    if (size < 0) {
        result.reason = std::strerror(ENOENT);
        return result;
    }
    if (size > static_cast<double>(limit)) {
        result.status = FileContent::Status::too_large;
        return result;
    }
    result.bytes.resize(static_cast<std::size_t>(size));
    if (size > 0) js_read_file(at.c_str(), result.bytes.data());
    result.status = FileContent::Status::read;
    return result;
}

std::int64_t unix_time() { return static_cast<std::int64_t>(std::time(nullptr)); }

void set_title(std::string_view title, std::optional<std::uint32_t> number, bool daily)
{
    js_set_title(std::string(title).c_str(), number ? static_cast<double>(*number) : -1.0, daily ? 1 : 0);
}

void set_summary(const std::vector<std::string>& lines, const std::string& share)
{
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\n";
    js_set_summary(joined.c_str(), share.c_str());
    plat::web::finish_shown();
}

// The page's local storage, kept by the browser for this site (glue.js): its files have no
// folders of their own, so every folder in it is there.
std::string user_data_folder() { return "/kept"; }

bool create_directories(const std::string& folder)
{
    const std::string at = resolved(folder);
    return kept(at) || folder_exists(at);
}

bool replace_file(const std::string& from, const std::string& to)
{
    return stored(js_rename_file(resolved(from).c_str(), resolved(to).c_str()));
}

// The files in the page's local storage are shared by every page of the site (other tabs): their
// locks are the browser's, waited for from the program's own thread. Every other file belongs to
// this page alone, where one program runs on one thread: its lock is had at once (handle 0), as
// every lock is in a browser without shared locks.
void FileLock::release()
{
    if (handle_ > 0) js_unlock(static_cast<int>(handle_));
    handle_ = -1;
}

FileLock lock_file(const std::string& path, unsigned wait_ms)
{
    const std::string at = resolved(path);
    if (!kept(at)) return FileLock{0};
    const int handle = js_lock(at.c_str(), static_cast<int>(std::min<unsigned>(wait_ms, 1u << 30)));
    return handle < 0 ? FileLock{} : FileLock{handle};
}

bool locks_exclude_others() { return js_shared_locks() != 0; }

}  // namespace sys

namespace plat::backend {

// The folder step of saving means nothing in a browser: the page's own folder, without asking.
std::string pick_folder(sys::PickerVariant) { return program_folder(); }

std::string save_file_name(std::string_view filter, const std::string& default_extension)
{
    // The browser's chooser, offering the filter's first pattern (the browser adds "all files"
    // itself).
    const std::string_view first_description = filter.substr(0, filter.find('\0'));
    std::string_view pattern = filter.substr(std::min(filter.size(), first_description.size() + 1));
    pattern = pattern.substr(0, pattern.find('\0'));
    std::string accept;
    if (pattern.rfind("*.", 0) == 0 && pattern != "*.*")
        accept = std::string(pattern.substr(1));
    else if (!default_extension.empty())
        accept = "." + default_extension;
    input::release_all();
    return take(js_choose_file(accept.c_str()));
}

bool input_box(std::string& text, int /*maxcount*/, std::string_view prompt, std::string_view title,
               std::string_view default_text, int /*width*/, int /*height*/, bool only_ok)
{
    input::release_all();
    char* answer = js_input_box(std::string(prompt).c_str(), std::string(title).c_str(),
                                std::string(default_text).c_str(), only_ok ? 1 : 0);
    if (!answer) return false;
    text = take(answer);
    return true;
}

}  // namespace plat::backend
