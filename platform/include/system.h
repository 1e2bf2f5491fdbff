// The system facade: everything the game and the installer need from the operating system
// besides the graphics window (the installer's own calls are in
// platform/win32/installer/installer_system.h). All strings are UTF-8; a backend converts at its boundary (UTF-16 and the wide calls on Windows), so any file or folder
// name works.
//
// Owned by: platform (one implementation per backend). Called from the main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sys {

// Message box styles and results (the Windows values, which the game stores and compares).
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Shows a message box without an owner window; returns the button pressed (IDOK, IDCANCEL).
int message_box(std::string_view text, std::string_view caption, unsigned style);

// Momentary key state: true while the key with this virtual-key code ('W', 'A', 'S', 'D', ...)
// is held down, and once for every press not yet seen; a direction ('W', 'A', 'S', 'D') counts as
// held only once it has been held 250 ms, so that a press is one step.
bool key_down(int vk);
// True while the key is down on the keyboard, from its press on (a direction by any of its keys,
// also before it walks); counts no presses.
bool key_held(int vk);

// Blocks the calling thread for the given time.
void sleep_ms(unsigned milliseconds);

// Full path of the running program, or "" when it cannot be had. No length limit.
std::string program_path();

// Ends the program with `status`, whatever the cause (Exit, the close box, the window destroyed
// from outside, the finish, a fatal error) and from whichever thread: flushes the standard streams
// and every open file, stops input from reaching the program, and ends the process without
// running destructors, so that the window's thread never meets state that is going away. Shows
// nothing more: the frame is not flushed. Shared by every backend (platform core).
[[noreturn]] void end_program(int status);

// Hides the console window of the process, if it has one.
void hide_console();

// Whether the player has a touch screen to play on (the program then also explains touch play).
bool touch_screen();

// The command-line arguments as UTF-8 (on Windows read from the wide command line, so that
// a path with any characters arrives intact). Entry 0 is the program.
std::vector<std::string> arguments(int argc, char** argv);

// Starts `program` as a new, independent process with the given arguments, without a command
// interpreter, and does not wait for it. Returns false when it could not be started.
bool start_detached(const std::string& program, const std::vector<std::string>& args = {});

// Makes `folder` the working directory; false on failure.
bool change_directory(const std::string& folder);

// Files by UTF-8 path; the mode is that of fopen ("rb", "wb", "ab", ...).
struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;
File open_file(const std::string& path, const char* mode);
bool remove_file(const std::string& path);
// Whether something is at `path`; also true when that cannot be told (so that a file that is
// there but cannot be looked at is never taken for absent and overwritten).
bool file_exists(const std::string& path);

// Creates the folder and every missing parent; an existing folder is no error.
bool create_directories(const std::string& folder);

// The path made absolute as the system resolves it against the working directory now, so that
// a path typed by the user keeps its meaning after the program changes folder. An absolute path
// comes back as the system spells it; one that cannot be resolved comes back unchanged. The page
// has no working directory of the user's: there the path comes back unchanged.
std::string absolute_path(const std::string& path);

// Reads a whole file, but only a regular one of at most `limit` bytes: a folder, a pipe or a
// device is refused at once without blocking and without reading from it, a larger file without
// reading it.
struct FileContent {
    enum class Status { read, failed, folder, not_regular, too_large };
    Status status = Status::failed;
    std::string bytes;   // Status::read: the whole file
    std::string reason;  // Status::failed: the system's words for why (strerror, FormatMessage)
};
FileContent read_regular_file(const std::string& path, std::size_t limit);

// The folder picker. Returns the chosen folder exactly as the system reports it, or "" for a
// cancel and every failure. The game's variant writes its two failure lines to standard error;
// the installer's is silent.
enum class PickerVariant { game, installer };
std::string pick_folder(PickerVariant variant);

// The save-file chooser. `filter` holds pairs of zero-terminated strings (description, pattern)
// ended by an extra zero byte; `default_extension` is added to a typed name without one. Only the
// file's folder has to exist; an existing file is taken without a question. Returns the chosen
// path, or "" on cancel and failure.
std::string save_file_name(std::string_view filter, const std::string& default_extension);

// A file handed to the running program from outside (dropped on its window or page): its UTF-8
// path, once; "" when none is waiting. A file handed in before the last one was taken replaces
// it. Shared by every backend (platform core); the game asks once a frame.
std::string take_handed_file();

// ---- the labyrinth's name, the finish, the bests ----

// Seconds since 1970-01-01 00:00:00 UTC (the headless backend's clock can be set by a script).
std::int64_t unix_time();

// A monotonic clock in milliseconds, for measuring spans (virtual on the headless backend).
// One implementation for every backend, in platform/core.
std::int64_t clock_ms();
// The playing time in milliseconds: a monotonic clock like clock_ms that stands while no one can
// play, that is while the window is minimized or the page hidden, and once the window has lost
// the focus for more than a second; it runs on when they come back. Platform core.
std::int64_t play_clock_ms();

// Sets the window's title (UTF-8). Where the program has an address that can be shared (the
// page), the address then names the labyrinth: ?labyrinth=<number>, ?daily, or neither (for a
// labyrinth without a number), replaced without loading anything.
void set_title(std::string_view title, std::optional<std::uint32_t> number = std::nullopt,
               bool daily = false);

// What the program says after it has ended: a few lines and one line of text to share. The page
// shows them in its "Game over" box with a button that shares the line (with the page's
// address); the desktop windows have shown their own finish screen and ignore them.
void set_summary(const std::vector<std::string>& lines, const std::string& share);

// The current user's data folder (%APPDATA% on Windows; $XDG_DATA_HOME, by default
// ~/.local/share, on Linux; the browser's local storage on the page), or "" when there is none.
std::string user_data_folder();

// Puts the file `from` in the place of `to` in one step, replacing what was there: a reader of
// `to` sees the old content or the new, never a part. The new content is on the disk before it
// takes the name. False on failure, and `to` is then as it was.
bool replace_file(const std::string& from, const std::string& to);

// A lock between processes on the file at `path`, made when missing: held until the FileLock is
// destroyed or the process ends, however it ends. lock_file waits up to `wait_ms` while another
// process holds it; empty when it could not be had. In the page the lock is the browser's, shared
// by every page of the site (its other tabs); a browser without such locks has every lock at once.
class FileLock {
public:
    FileLock() = default;
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~FileLock() { release(); }
    explicit operator bool() const { return handle_ != -1; }

private:
    void release();  // one per backend
    std::intptr_t handle_ = -1;
};
FileLock lock_file(const std::string& path, unsigned wait_ms);
// Whether lock_file keeps every other program out: false only in a browser without locks shared
// by its pages, where two pages may read and write the same file at once.
bool locks_exclude_others();

// ---- what the program offers a front end, and what it says ----

// One of the program's actions besides the board (the side bar's buttons): its label and its
// fill colour (0x00BBGGRR).
struct Action {
    std::string label;
    std::uint32_t fill;
};
// The program's actions, declared once in order; a front end may offer them as controls of its
// own (the page's buttons, their names) and asks for one by its index (plat::input::post_action).
void declare_actions(const std::vector<Action>& actions);
// The index of an action a front end asked for, once; -1 when none waits. Actions asked for while
// the program takes none (a screen is open) are dropped as key presses are.
int take_action();

// One text for the player's assistive technology (screen reader), handed on as it is made.
void say(std::string_view text);

// True once for every press of the key with this virtual-key code not yet seen this way (letters
// 'P', 'C', ...); presses made while no one asks are kept until asked or dropped as key_down's
// presses are.
bool key_pressed(int vk);

// How many fingers have gone down (on the picture or beside it) and presses of an on-screen
// direction pad been made so far: presses with no key or button message of their own (a flick
// is none).
std::uint64_t touches_begun();

// Drops every press (click, key, a front end's action) that waits to be taken: a screen calls it
// as it closes, so that what was pressed while it was open does not act on the board behind it.
// Boxes and dialogs do the same by themselves.
void drop_waiting_presses();

// Whether the platform asks for more contrast (the page's prefers-contrast: more or
// forced-colors; Windows high contrast; a GTK high-contrast theme).
bool high_contrast_preferred();

}  // namespace sys
