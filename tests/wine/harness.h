// A small harness for real-window tests: a private X display, Windows programs under wine in
// the test prefix, window lookup, screenshots decoded to pixels, and real pointer and key input
// through xdotool. Processes are driven through the shell, so names with blanks and any
// characters are quoted once, here.
#pragma once

#include "png.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winharness {

using namespace std::chrono_literals;

// 'text' quoted for /bin/sh.
std::string quote(const std::string& text);

// Runs a shell command; its standard output, and its exit status in *status.
std::string run(const std::string& command, int* status = nullptr);

// Calls `check` until it returns true or `limit` has passed; false on timeout.
bool poll(const std::function<bool()>& check, std::chrono::milliseconds limit,
          std::chrono::milliseconds interval = 200ms);

// A private X server on a free display with one screen of the given size; DISPLAY is set for
// this process and its children, and set back when the server ends.
class Xvfb {
public:
    explicit Xvfb(const std::string& screen_size = "1280x1024");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

private:
    std::string pid_;
    std::string display_;
    std::optional<std::string> previous_display_;
};

// One display for the whole run (each test is a process of its own), as the run's global test
// environment. Each test starts a wineserver in a prefix of its own and ends it with every program
// in it, so no window outlives its test.
class WineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { xvfb_ = std::make_unique<Xvfb>(); }
    void TearDown() override { xvfb_.reset(); }
    static bool ready() { return getenv("DISPLAY") && *getenv("DISPLAY"); }

private:
    std::unique_ptr<Xvfb> xvfb_;
};

// The path as a Windows program under wine names it: on drive Z:, with backslashes.
std::string windows_path(const std::filesystem::path& unix_path);

// Gives this process a wine prefix of its own, a copy of `template_prefix` (which the first caller
// of any process makes once), makes it WINEPREFIX and keeps one wineserver running for it until
// stop_wine, which ends every program in the prefix and removes the copy. With a prefix each,
// tests in different processes can run side by side. False when no prefix could be made.
bool start_wine(const std::string& template_prefix);
void stop_wine();

// This prefix's running processes, one a line with its display: for failure messages.
std::string wine_processes();

// Makes this process's prefix (as start_wine does) without starting a wineserver, so that its
// registry files can be changed first; start_wine then uses it. False when none could be made.
bool make_wine_prefix(const std::string& template_prefix);

// Sets a DWORD value of the user's registry (HKEY_CURRENT_USER) in this process's prefix, in the
// registry file itself: only while no wineserver runs for it, which reads the file when it starts.
// The key must already be there. Setting it in the file, not with a wine program, keeps the test
// program the first of its wine session. False when the key is not there.
bool set_user_dword(const std::string& key, const std::string& name, unsigned value);

// A Windows program started under wine, in the background.
class WineProgram {
public:
    WineProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& workdir,
                const std::string& environment = "");
    ~WineProgram();
    WineProgram(const WineProgram&) = delete;
    WineProgram& operator=(const WineProgram&) = delete;

    // The program's exit status once it has ended within `limit`, else nothing.
    std::optional<int> wait(std::chrono::milliseconds limit);
    bool running() const;
    const std::string& pid() const { return pid_; }
    std::string output() const;  // standard output and error so far
    void kill();

private:
    std::string pid_;
    std::string status_file_;
    std::string output_file_;
};

// The first window with exactly this title, waited for up to `limit`.
std::optional<std::string> find_window(const std::string& title, std::chrono::milliseconds limit);
// The first shown window whose title matches the extended regular expression, waited for up to
// `limit`.
std::optional<std::string> find_window_matching(const std::string& pattern, std::chrono::milliseconds limit);
// Whether the window is mapped and viewable.
bool shown(const std::string& window);
// The window's title, or nothing when it is gone.
std::optional<std::string> window_title(const std::string& window);
// Presses the window's close box: the WM_DELETE_WINDOW message a window manager sends. It needs
// no focus, unlike a key.
bool press_close_box(const std::string& window);

// The window's client pixels, or nothing when the capture failed. The latest capture is also
// written to last_screenshot_path.
inline const char* const last_screenshot_path = "/tmp/qirn-window-last-shot.png";
std::optional<plat::Picture> screenshot(const std::string& window);

// Where a window lies on the screen: its client area (the X window under wine without a window
// manager), in root coordinates.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Geometry> geometry(const std::string& window);

// xdotool with the given arguments (quoted by the caller where needed); true on success.
bool xdo(const std::string& arguments);

// The pixel as 0xRRGGBB.
inline std::uint32_t pixel(const plat::Picture& p, int x, int y)
{
    return p.pixels[static_cast<std::size_t>(y) * p.width + x] & 0xFFFFFF;
}

// Polls screenshots of `window` until `check` accepts one; the accepted one, or the last taken.
struct Shot {
    bool matched = false;
    std::optional<plat::Picture> picture;
};
Shot wait_for_screen(const std::string& window, const std::function<bool(const plat::Picture&)>& check,
                     std::chrono::milliseconds limit = 60s);

}  // namespace winharness
