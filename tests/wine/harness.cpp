#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace winharness {

std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string run(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int raw = pclose(pipe);
    // pclose gives the wait status: the exit code is in the second byte.
    if (status) *status = raw == -1 ? -1 : (raw >> 8) & 0xFF;
    return output;
}

bool poll(const std::function<bool()>& check, std::chrono::milliseconds limit, std::chrono::milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (check()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(interval);
    }
}

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string temp_file(const std::string& stem) {
    return trim(run("mktemp /tmp/" + stem + ".XXXXXX"));
}

}  // namespace

Xvfb::Xvfb(const std::string& screen_size) {
    if (const char* d = getenv("DISPLAY")) previous_display_ = d;
    // The shared start: a free display number, /tmp/.X11-unix made when missing, no server reset
    // between clients, and ready only once a client is answered. It prints ":NUMBER PID", or says
    // on standard error what it waited for.
    int status = 0;
    const std::string started =
        trim(run("bash " + quote(QIRN_START_XVFB) + " " + quote(screen_size), &status));
    const auto blank = started.find(' ');
    if (status != 0 || blank == std::string::npos) {
        std::fprintf(stderr, "no X display: %s exited with %d\n", QIRN_START_XVFB, status);
        return;
    }
    display_ = started.substr(0, blank);
    pid_ = started.substr(blank + 1);
    setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb() {
    if (!pid_.empty()) run("kill " + pid_ + " 2>/dev/null");
    if (display_.empty()) return;
    if (previous_display_)
        setenv("DISPLAY", previous_display_->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

void start_wine(const std::string& prefix) {
    setenv("WINEPREFIX", prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    std::filesystem::create_directories(prefix);
    if (!std::filesystem::exists(prefix + "/system.reg")) run("wineboot -i >/dev/null 2>&1");
    run("wineserver -p >/dev/null 2>&1");
}

void stop_wine() {
    run("wineserver -k >/dev/null 2>&1");
    run("wineserver -w >/dev/null 2>&1");
}

WineProgram::WineProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& workdir,
                         const std::string& environment) {
    status_file_ = temp_file("qirn-status");
    output_file_ = temp_file("qirn-output");
    std::filesystem::remove(status_file_);
    std::string command = "wine " + quote(exe);
    for (const auto& a : args) command += " " + quote(a);
    // The subshell records the exit status when wine returns; $! is the subshell, whose child
    // is the program.
    const std::string script = "cd " + quote(workdir) + " && (" + environment + " exec " + command + " >" +
                               quote(output_file_) + " 2>&1); echo $? >" + quote(status_file_);
    pid_ = trim(run("sh -c " + quote(script) + " >/dev/null 2>&1 & echo $!"));
}

WineProgram::~WineProgram() {
    kill();
    std::filesystem::remove(status_file_);
    std::filesystem::remove(output_file_);
}

std::optional<int> WineProgram::wait(std::chrono::milliseconds limit) {
    std::string text;
    if (!poll([&] { return !(text = trim(read_file(status_file_))).empty(); }, limit, 100ms)) {
        std::fprintf(stderr, "the program (shell pid %s) did not end within %lld ms\n", pid_.c_str(),
                     static_cast<long long>(limit.count()));
        return std::nullopt;
    }
    return std::atoi(text.c_str());
}

bool WineProgram::running() const { return trim(read_file(status_file_)).empty(); }

std::string WineProgram::output() const { return read_file(output_file_); }

void WineProgram::kill() {
    if (running() && !pid_.empty()) {
        // The program is the shell's child; end it and then the shell.
        run("pkill -KILL -P " + pid_ + " 2>/dev/null; kill -KILL " + pid_ + " 2>/dev/null");
    }
}

std::optional<std::string> find_window(const std::string& title, std::chrono::milliseconds limit) {
    std::string id;
    // The pattern is a regular expression: match the whole title, with its special characters escaped.
    std::string pattern = "^";
    for (char c : title) {
        if (std::string_view(".[]()*+?^$|\\{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    pattern += "$";
    poll(
        [&] {
            std::istringstream lines(run("xdotool search --onlyvisible --name " + quote(pattern) + " 2>/dev/null"));
            std::getline(lines, id);
            return !id.empty();
        },
        limit, 200ms);
    if (id.empty()) {
        if (limit > 0ms)
            std::fprintf(stderr, "no window titled '%s' appeared on %s within %lld ms\n", title.c_str(),
                         getenv("DISPLAY") ? getenv("DISPLAY") : "(no DISPLAY)",
                         static_cast<long long>(limit.count()));
        return std::nullopt;
    }
    return id;
}

std::optional<plat::Picture> screenshot(const std::string& window) {
    const std::string png = run("import -window " + window + " png:- 2>/dev/null");
    if (png.empty()) return std::nullopt;
    // The latest capture stays on disk for looking at after a failure.
    std::ofstream(last_screenshot_path, std::ios::binary) << png;
    return plat::decode_png({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
}

std::optional<Geometry> geometry(const std::string& window) {
    // --shell prints X=, Y=, WIDTH=, HEIGHT= lines.
    std::istringstream lines(run("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    Geometry g;
    int found = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value, ++found;
        else if (key == "Y") g.y = value, ++found;
        else if (key == "WIDTH") g.width = value, ++found;
        else if (key == "HEIGHT") g.height = value, ++found;
    }
    if (found != 4) return std::nullopt;
    return g;
}

bool xdo(const std::string& arguments) {
    int status = 0;
    run("xdotool " + arguments + " >/dev/null 2>&1", &status);
    return status == 0;
}

Shot wait_for_screen(const std::string& window, const std::function<bool(const plat::Picture&)>& check,
                     std::chrono::milliseconds limit) {
    Shot shot;
    poll(
        [&] {
            shot.picture = screenshot(window);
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
