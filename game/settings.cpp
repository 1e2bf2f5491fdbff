#include "qirn.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

const char* const SETTINGS_HEAD = "qirn settings 1";
constexpr unsigned LOCK_WAIT_MS = 2000;

using settings_ = std::map<std::string, std::string>;

// What this game set, by settings file: it holds for this game also where the file cannot be
// written.
std::map<std::string, settings_> set_here;

// What went wrong with the settings, on standard error; the same trouble again (a full page
// storage at every switch) is not said again.
void tell(const std::string& text)
{
    static std::string told;
    if (text == told) return;
    told = text;
    std::fprintf(stderr, "qirn: %s\n", text.c_str());
    std::fflush(stderr);
}

bool name_ok(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

bool value_ok(const std::string& value)
{
    return value.size() <= 1024 && value.find_first_of("\r\n") == std::string::npos;
}

// Reads the file: its lines "<name> <value>" after the head line. False when the file is there
// but is none of ours (another head, or unreadable): it is then never written over.
bool read_settings(const std::string& file, settings_& out)
{
    out.clear();
    if (!sys::file_exists(file)) return true;
    std::string text;
    if (!read_file(file, text)) return false;
    std::size_t at = 0;
    bool head = true;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (head) {
            if (line != SETTINGS_HEAD) return false;
            head = false;
            continue;
        }
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;  // no line of ours: dropped
        const std::string name = line.substr(0, blank), value = line.substr(blank + 1);
        if (name_ok(name) && value_ok(value)) out[name] = value;
    }
    return !head || text.empty();
}

bool write_settings(const std::string& file, const settings_& s)
{
    std::string text = std::string(SETTINGS_HEAD) + "\n";
    for (const auto& [name, value] : s)
        text += name + " " + value + "\n";
    return write_whole(file, text);
}

}  // namespace

std::string settings_file()
{
    const std::string data = sys::user_data_folder();
    if (data.empty()) return "";
    return data + SEPARATOR + "qirn" + SEPARATOR + "settings.txt";
}

std::string setting(const std::string& name)
{
    const std::string file = settings_file();
    const settings_& here = set_here[file];
    if (const auto found = here.find(name); found != here.end()) return found->second;
    settings_ read;
    if (file.empty() || !read_settings(file, read)) return "";
    const auto found = read.find(name);
    return found == read.end() ? "" : found->second;
}

void set_setting(const std::string& name, const std::string& value)
{
    if (!name_ok(name) || !value_ok(value)) return;
    const std::string file = settings_file();
    set_here[file][name] = value;
    sys::FileLock lock;
    if (lock_own_file(file, LOCK_WAIT_MS, lock) != own_file_::LOCKED) return;
    // Read again under the lock: what another game set meanwhile is kept.
    settings_ now;
    if (!read_settings(file, now)) {
        tell(file + " is no settings file of this game; it is left as it is");
        return;
    }
    now[name] = value;
    if (!write_settings(file, now)) tell("the settings cannot be written to " + file);
}
