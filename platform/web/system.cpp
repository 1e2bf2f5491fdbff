// The system facade in a browser: the page's own dialogs, saving as a download, opening through
// the browser's file chooser, and the program's files in the in-memory file system that the page
// fills with the pictures before the program starts. The installer's part of the facade has no
// meaning here and is not built.
#include "system.h"

#include "backend.h"
#include "core.h"
#include "input.h"
#include "web.h"
#include "web_program.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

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

// A file becoming a download (web_program.h): the bytes written collect here and reach the
// browser as one download when the file is closed.
struct Download {
    std::string name;
    std::string bytes;
};

ssize_t download_write(void* cookie, const char* data, size_t size)
{
    static_cast<Download*>(cookie)->bytes.append(data, size);
    return static_cast<ssize_t>(size);
}

int download_close(void* cookie)
{
    std::unique_ptr<Download> d(static_cast<Download*>(cookie));
    js_download(d->name.c_str(), d->bytes.data(), static_cast<int>(d->bytes.size()));
    return 0;
}

}  // namespace

namespace sys {

int message_box(std::string_view text, std::string_view caption, unsigned style)
{
    plat::present_pending();
    plat::input::release_all();  // a key's release would go to the box
    return js_message_box(std::string(text).c_str(), std::string(caption).c_str(), static_cast<int>(style));
}

void sleep_ms(unsigned milliseconds)
{
    plat::present_for_pause();  // what was drawn before the pause is shown during it
    plat::web::wait_ms(milliseconds);
}

std::string program_path() { return plat::web::program_file; }

void hide_console() {}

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

bool change_directory(const std::string& folder) { return ::chdir(folder.c_str()) == 0; }

File open_file(const std::string& path, const char* mode)
{
    if (!mode) return File{};
    const bool writes = std::strchr(mode, 'w') || std::strchr(mode, 'a');
    if (std::optional<std::string> name = writes ? plat::web::download_name(path) : std::nullopt) {
        auto d = std::make_unique<Download>();
        d->name = std::move(*name);
        std::FILE* f = ::fopencookie(d.get(), mode,
                                     cookie_io_functions_t{nullptr, download_write, nullptr, download_close});
        if (f) d.release();
        return File{f};
    }
    return File{std::fopen(path.c_str(), mode)};
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// The folder step of saving means nothing in a browser: the page's own folder, without asking.
std::string pick_folder(PickerVariant) { return program_folder(); }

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
    plat::present_pending();
    plat::input::release_all();
    return take(js_choose_file(accept.c_str()));
}

}  // namespace sys

namespace plat::backend {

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
