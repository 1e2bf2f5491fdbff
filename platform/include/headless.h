// The headless backend's script and records: what tests and benchmarks drive the game with.
//
// Time is virtual: it starts at 0 when the script is installed and moves only when the program
// pauses (sys::sleep_ms) or when FlushBatchDraw waits for the next display interval, so a 100 ms
// pause costs no real time. Scheduled input is delivered into the message queue, and key states
// change, as soon as the virtual clock reaches their time.
//
// Owned by: platform (headless backend). Only linked into test and benchmark programs, and
// linked into each such program directly: platform_headless is an object library, as every
// backend is, because the canvas calls into it.
#pragma once

#include "graphics.h"
#include "system.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace headless {

struct Script {
    // Window input, delivered at virtual time `at_ms`.
    void mouse_move(double at_ms, int x, int y);
    void left_down(double at_ms, int x, int y);
    void left_up(double at_ms, int x, int y);
    void right_down(double at_ms, int x, int y);
    void wheel(double at_ms, int x, int y, int delta);
    void key_message(double at_ms, int vk, bool down);  // a key message in the queue
    // The key with this virtual-key code goes down at from_ms and up at to_ms, as a keyboard
    // would send it: sys::key_down(vk) is true for from_ms <= now < to_ms, and once more for a
    // press that nobody asked about while it was down; for a direction key, once for the press
    // and then from from_ms + 250 ms on (the walk's delay). Arrow keys (0x25 to 0x28) are keys in
    // their own places; letters type themselves.
    void hold_key(int vk, double from_ms, double to_ms);
    // The window's close box, pressed at `at_ms`: the program ends with status 0.
    void close_window(double at_ms);
    // A file dropped on the window at `at_ms` (sys::take_handed_file).
    void hand_in_file(double at_ms, std::string path);
    // A front end's control asks for the program's action `index` at `at_ms` (sys::take_action).
    void post_action(double at_ms, int index);

    // Answers for modal dialogs, taken in order, one per dialog of that kind. A dialog that
    // finds no answer left ends the program with status 125 (the script did not foresee it).
    void answer_message_box(int button);                     // sys::IDOK, sys::IDCANCEL
    void answer_input_box(std::optional<std::string> text);  // nullopt: Cancel
    void answer_folder(std::string folder);                  // "": cancel
    void answer_save_file(std::string path);                 // "": cancel

    // Runs `probe` on the main thread at the first platform call made at or after `at_ms`.
    void probe(double at_ms, std::function<void()> probe);

    // Whether the program finds a touch screen (sys::touch_screen).
    bool touch_screen = false;

    // Whether the platform asks for more contrast (sys::high_contrast_preferred); a probe may
    // change it later with set_high_contrast.
    bool high_contrast = false;

    // When the virtual clock passes this, the program ends with status 124.
    double limit_ms = 600'000;

    // How long every box and dialog stays open, in virtual time, as a person takes a while to
    // answer: the input due meanwhile is delivered while it is open.
    double dialog_ms = 0;

    // The calendar time (sys::unix_time) when the script starts, in seconds; it then moves with
    // the virtual clock. Unset: the real time.
    std::optional<std::int64_t> unix_time;

    struct Event {
        enum class Kind { message, close, probe, key, file, action };
        double at_ms = 0;
        Kind kind = Kind::message;
        ExMessage message{};          // Kind::message; Kind::key: vkcode, and message WM_KEYDOWN or WM_KEYUP
        std::function<void()> probe;  // Kind::probe
        std::string file;             // Kind::file
        int action = -1;              // Kind::action
    };
    std::vector<Event> events;  // kept sorted by time on install (equal times keep their order)
    struct KeyHold {
        int vk;
        double from_ms, to_ms;
    };
    std::vector<KeyHold> holds;
    std::vector<int> box_answers;
    std::vector<std::optional<std::string>> input_answers;
    std::vector<std::string> folder_answers;
    std::vector<std::string> save_answers;
};

// Replaces the script (and clears every record below). Call before the program under test runs.
void install(Script script);

double now_ms();

// What the window shows: the last presented frame, 0x00RRGGBB, row-major. Empty before initgraph.
const std::vector<std::uint32_t>& screen();
int screen_width();
int screen_height();
// Number of presents so far, and how many pixels the last one changed.
int present_count();
std::int64_t last_present_changed_pixels();
bool window_open();

struct MessageBoxRecord {
    std::string text, caption;
    unsigned style;
    int answer;
    double at_ms;
};
const std::vector<MessageBoxRecord>& message_boxes();

struct InputBoxRecord {
    std::string prompt, title, default_text;
    int maxcount, width, height;
    bool only_ok;
};
const std::vector<InputBoxRecord>& input_boxes();

struct SaveDialogRecord {
    std::string filter, default_extension;
};
const std::vector<SaveDialogRecord>& save_dialogs();
int folder_dialogs();

struct SpawnRecord {
    std::string program;
    std::vector<std::string> args;
};
// Processes started through sys::start_detached (they are started for real).
const std::vector<SpawnRecord>& spawns();

// Whether the program asked to hide its console (sys::hide_console), and at what virtual time.
bool console_hidden();
double console_hidden_at_ms();

// The window's titles in the order they were set (sys::set_title), with the number and the
// daily flag each was set with (-1: none).
struct TitleRecord {
    std::string title;
    long long number;
    bool daily;
};
const std::vector<TitleRecord>& titles();

// The last summary the program left (sys::set_summary): its lines and the line to share.
const std::vector<std::string>& summary_lines();
const std::string& summary_share();

// Every text the program said (sys::say), in order, with the virtual time it was said at.
struct SaidRecord {
    std::string text;
    double at_ms;
};
const std::vector<SaidRecord>& said();
// Just the texts, in order.
std::vector<std::string> said_texts();

// The actions the program declared last (sys::declare_actions), and how many times it declared.
const std::vector<sys::Action>& declared_actions();
int declarations();

// Changes the platform's contrast preference from now on (for probes).
void set_high_contrast(bool on);

// Whether the files' locks count as keeping every other program out (sys::locks_exclude_others);
// false plays a browser without locks shared by its pages. True until changed.
void set_locks_exclude_others(bool exclude);
bool locks_exclude_others();

// Set by the test for the program's own path (sys::program_path); default: the real one.
void set_program_path(std::string path);

}  // namespace headless
