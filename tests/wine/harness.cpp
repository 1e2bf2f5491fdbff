/*
 * Runs shell commands to drive an X server, wine and the X tools, and turns their text, exit codes
 * and files into C++ results. The commands go through run, and what has to be waited for is looked
 * at again and again by poll. The parts share state outside their arguments: DISPLAY and
 * WINEPREFIX in this process's environment, which child processes inherit, and own_prefix, the
 * folder of the current wine prefix. The order is display first, then make_wine_prefix and any
 * registry change, start_wine, the programs and window calls, and stop_wine last.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace winharness {

// Within single quotes the shell takes every character literally except the quote itself, so that
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty
// text gives '', which still counts as an argument.
std::string quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string windows_path(const std::filesystem::path& unix_path)
{
    std::string text = "Z:" + unix_path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// Reads until every holder of the pipe has closed it, so a command that leaves something running
// in the background must redirect that process's output, or this call waits for its end.
std::string run(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    // Appends by byte count, not as a C string, so zero bytes survive; screenshot gets its PNG
    // data this way.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int raw = pclose(pipe);
    // pclose gives the wait status: the exit code is in the second byte.
    if (status) *status = raw == -1 ? -1 : (raw >> 8) & 0xFF;
    return output;
}

// The check runs at least once, so a limit of 0 is a single look. Time is tested only after a
// failed check: with a limit of 500 ms, an interval of 200 ms and a quick check, the looks come at
// about 0, 200, 400 and 600 ms.
bool poll(const std::function<bool()>& check, std::chrono::milliseconds limit,
          std::chrono::milliseconds interval)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (check()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(interval);
    }
}

namespace {

// A file that cannot be opened reads as empty text, which running and wait take as "no exit status
// yet".
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The stem goes into the command unquoted, so it must be a plain word. mktemp also creates the
// file, not just its name.
std::string temp_file(const std::string& stem) { return trim(run("mktemp /tmp/" + stem + ".XXXXXX")); }

// A new folder named `stem` and six random characters.
std::string temp_folder(const std::string& stem) { return trim(run("mktemp -d " + quote(stem) + ".XXXXXX")); }

}  // namespace

Xvfb::Xvfb(const std::string& screen_size)
{
    // Kept as an optional, so that the destructor can tell a DISPLAY that was unset from one that
    // was set but empty.
    if (const char* d = getenv("DISPLAY")) previous_display_ = d;
    // The shared start: a free display number, /tmp/.X11-unix made when missing, no server reset
    // between clients, and ready only once a client is answered. It prints ":NUMBER PID", or says
    // on standard error what it waited for.
    int status = 0;
    const std::string started =
        trim(run("bash " + quote(QIRN_START_XVFB) + " " + quote(screen_size), &status));
    // For ":5 1234" the display becomes ":5" and the process id "1234". On failure both stay
    // empty, ok() is false and DISPLAY is left as it was.
    const auto blank = started.find(' ');
    if (status != 0 || blank == std::string::npos) {
        std::fprintf(stderr, "no X display: %s exited with %d\n", QIRN_START_XVFB, status);
        return;
    }
    display_ = started.substr(0, blank);
    pid_ = started.substr(blank + 1);
    setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb()
{
    if (!pid_.empty()) run("kill " + pid_ + " 2>/dev/null");
    if (display_.empty()) return;
    if (previous_display_)
        setenv("DISPLAY", previous_display_->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

namespace {
std::string own_prefix;  // this process's copy of the template prefix, while wine runs
}

bool make_wine_prefix(const std::string& template_prefix)
{
    setenv("WINEDEBUG", "-all", 1);
    // An empty load order disables these two DLLs, which keeps wine from offering to install Mono
    // and Gecko in a fresh prefix.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    // A prefix already made is used again whatever template is named; this lets start_wine follow
    // a direct call without losing registry changes.
    if (!own_prefix.empty()) return true;
    // mktemp does not create missing parents, and the copy is made beside the template.
    std::filesystem::create_directories(std::filesystem::path(template_prefix).parent_path());
    const std::string prefix = temp_folder(template_prefix + ".run");
    int status = 0;
    run("bash " + quote(QIRN_WINE_PREFIX) + " " + quote(template_prefix) + " " + quote(prefix), &status);
    if (status != 0) {
        std::fprintf(stderr, "no wine prefix: %s exited with %d\n", QIRN_WINE_PREFIX, status);
        std::filesystem::remove_all(prefix);
        return false;
    }
    // Set only after success, so a failed attempt leaves it empty and a later call tries again.
    own_prefix = prefix;
    return true;
}

bool start_wine(const std::string& template_prefix)
{
    if (!make_wine_prefix(template_prefix)) return false;
    setenv("WINEPREFIX", own_prefix.c_str(), 1);
    // With -p the server stays when its last client exits. It finds its prefix through WINEPREFIX,
    // so the variable has to be set first.
    run("wineserver -p >/dev/null 2>&1");
    return true;
}

std::string wine_processes()
{
    if (own_prefix.empty()) return {};
    // Here $0 is the prefix, passed as the first argument after the script. The shell skips itself
    // ($$) because its own command line contains "wine" and would match. A process is listed only
    // if its environment holds exactly this WINEPREFIX.
    const std::string script =
        "for p in $(pgrep -f 'wine|[.]exe'); do [ \"$p\" = $$ ] && continue;"
        " env=$(tr '\\0' '\\n' </proc/$p/environ 2>/dev/null);"
        " printf '%s\\n' \"$env\" | grep -qxF \"WINEPREFIX=$0\" || continue;"
        " echo \"  $p $(tr '\\0' ' ' </proc/$p/cmdline 2>/dev/null) on $(printf '%s\\n' \"$env\" | sed -n "
        "'s/^DISPLAY=//p')\";"
        " done";
    return run("sh -c " + quote(script) + " " + quote(own_prefix));
}

bool set_user_dword(const std::string& key, const std::string& name, unsigned value)
{
    if (own_prefix.empty()) return false;
    const std::string path = own_prefix + "/user.reg";
    std::istringstream in(read_file(path));
    // A section starts with "[Key\\Path] <time>" (backslashes doubled) and ends at a blank line.
    std::string header = "[";
    for (char c : key)
        header += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // The closing bracket and blank keep a subkey or a longer key name from matching.
    header += "] ";
    char wanted[64];
    // The value is written as eight hexadecimal digits: 144 gives =dword:00000090.
    std::snprintf(wanted, sizeof wanted, "=dword:%08x", value);
    const std::string entry = "\"" + name + "\"";
    std::string out;
    bool in_section = false, done = false;
    for (std::string line; std::getline(in, line);) {
        // Either the old entry or the blank line that ends the section is reached first. At the
        // blank line the new entry goes in before it, and the line itself is still copied below.
        if (in_section && !done && (line.empty() || line.rfind(entry + "=", 0) == 0)) {
            out += entry + wanted + "\n";
            done = true;
            if (!line.empty()) continue;  // the old value is replaced
        }
        if (line.rfind(header, 0) == 0)
            in_section = true;
        else if (line.empty())
            in_section = false;
        out += line + "\n";
    }
    // Without a match the file is not rewritten.
    if (!done) return false;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
    return true;
}

void stop_wine()
{
    run("wineserver -k >/dev/null 2>&1");
    // Waits for the server to end before the prefix is removed from under it.
    run("wineserver -w >/dev/null 2>&1");
    if (!own_prefix.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(own_prefix, ignored);
        own_prefix.clear();
    }
}

WineProgram::WineProgram(const std::string& exe, const std::vector<std::string>& args,
                         const std::string& workdir, const std::string& environment)
{
    status_file_ = temp_file("qirn-status");
    output_file_ = temp_file("qirn-output");
    // Only the unique name is wanted: the file comes back when the shell writes the exit status. A
    // failed cd ends up there as a status too.
    std::filesystem::remove(status_file_);
    std::string command = "wine " + quote(exe);
    for (const auto& a : args)
        command += " " + quote(a);
    // The subshell records the exit status when wine returns; $! is the subshell, whose child
    // is the program.
    const std::string script = "cd " + quote(workdir) + " && (" + environment + " exec " + command + " >" +
                               quote(output_file_) + " 2>&1); echo $? >" + quote(status_file_);
    // The redirection keeps the background shell off run's pipe; otherwise the constructor would
    // block until the program ended.
    pid_ = trim(run("sh -c " + quote(script) + " >/dev/null 2>&1 & echo $!"));
}

WineProgram::~WineProgram()
{
    // Must come before the files go: without the status file an ended program would look running,
    // and its old process id would be signalled.
    kill();
    std::filesystem::remove(status_file_);
    std::filesystem::remove(output_file_);
}

std::optional<int> WineProgram::wait(std::chrono::milliseconds limit)
{
    std::string text;
    // The shell creates the status file empty before echo fills it, so the wait is for text, not
    // for the file.
    if (!poll([&] { return !(text = trim(read_file(status_file_))).empty(); }, limit, 100ms)) {
        std::fprintf(stderr, "the program (shell pid %s) did not end within %lld ms\n", pid_.c_str(),
                     static_cast<long long>(limit.count()));
        return std::nullopt;
    }
    return std::atoi(text.c_str());
}

bool WineProgram::running() const { return trim(read_file(status_file_)).empty(); }

std::string WineProgram::output() const { return read_file(output_file_); }

void WineProgram::kill()
{
    if (running() && !pid_.empty()) {
        // The program is the shell's child; end it and then the shell.
        run("pkill -KILL -P " + pid_ + " 2>/dev/null; kill -KILL " + pid_ + " 2>/dev/null");
    }
}

std::optional<std::string> find_window_matching(const std::string& pattern, std::chrono::milliseconds limit)
{
    std::string id;
    poll(
        [&] {
            std::istringstream lines(
                run("xdotool search --onlyvisible --name " + quote(pattern) + " 2>/dev/null"));
            std::getline(lines, id);
            return !id.empty();
        },
        limit, 200ms);
    if (id.empty()) {
        // A limit of 0 asks whether a window is there now, often to see that it has closed, so
        // finding none is not reported.
        if (limit > 0ms)
            std::fprintf(stderr, "no window titled like '%s' appeared on %s within %lld ms\n",
                         pattern.c_str(), getenv("DISPLAY") ? getenv("DISPLAY") : "(no DISPLAY)",
                         static_cast<long long>(limit.count()));
        return std::nullopt;
    }
    return id;
}

// A title such as "a+b (1)" becomes the pattern ^a\+b \(1\)$.
std::optional<std::string> find_window(const std::string& title, std::chrono::milliseconds limit)
{
    // The pattern is a regular expression: match the whole title, with its special characters escaped.
    std::string pattern = "^";
    for (char c : title) {
        if (std::string_view(".[]()*+?^$|\\{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    pattern += "$";
    return find_window_matching(pattern, limit);
}

bool shown(const std::string& window)
{
    return run("xwininfo -id " + window + " 2>/dev/null").find("Map State: IsViewable") != std::string::npos;
}

std::optional<std::string> window_title(const std::string& window)
{
    int status = 0;
    std::string title = run("xdotool getwindowname " + window + " 2>/dev/null", &status);
    // The exit status, not the text, decides, so a window with an empty title still counts as
    // there.
    if (status != 0) return std::nullopt;
    return trim(std::move(title));
}

bool press_close_box(const std::string& window)
{
    int status = 0;
    run("python3 " + quote(QIRN_CLOSE_WINDOW) + " " + window + " >/dev/null 2>&1", &status);
    return status == 0;
}

std::optional<plat::Picture> screenshot(const std::string& window)
{
    const std::string png = run("import -window " + window + " png:- 2>/dev/null");
    if (png.empty()) return std::nullopt;
    // The latest capture stays on disk for looking at after a failure.
    std::ofstream(last_screenshot_path, std::ios::binary) << png;
    return plat::decode_png({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
}

std::optional<Geometry> geometry(const std::string& window)
{
    // --shell prints X=, Y=, WIDTH=, HEIGHT= lines.
    std::istringstream lines(run("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    Geometry g;
    int found = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            g.x = value, ++found;
        else if (key == "Y")
            g.y = value, ++found;
        else if (key == "WIDTH")
            g.width = value, ++found;
        else if (key == "HEIGHT")
            g.height = value, ++found;
    }
    // All four values must have been read; a window that is gone gives no such lines and so no
    // geometry.
    if (found != 4) return std::nullopt;
    return g;
}

// The arguments reach the shell as they are, so one call can chain several xdotool actions, such
// as a move and a click.
bool xdo(const std::string& arguments)
{
    int status = 0;
    run("xdotool " + arguments + " >/dev/null 2>&1", &status);
    return status == 0;
}

Shot wait_for_screen(const std::string& window, const std::function<bool(const plat::Picture&)>& check,
                     std::chrono::milliseconds limit)
{
    Shot shot;
    poll(
        [&] {
            shot.picture = screenshot(window);
            // A failed or empty capture counts as no match and never reaches the check, so
            // callers' checks may read pixels at once. Each try replaces the picture, so after a
            // timeout it is that of the last try, or none if that capture failed.
            shot.matched = shot.picture && shot.picture->width > 0 && check(*shot.picture);
            return shot.matched;
        },
        limit, 250ms);
    if (!shot.matched)
        std::fprintf(stderr, "window %s did not show the awaited screen within %lld ms%s\n", window.c_str(),
                     static_cast<long long>(limit.count()),
                     shot.picture ? "" : " (no screenshot could be taken)");
    return shot;
}

}  // namespace winharness
