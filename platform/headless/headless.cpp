// The headless backend: an in-memory window on a virtual clock, driven by a script.
#include "headless.h"

#include "backend.h"
#include "core.h"
#include "input.h"
#include "input_queue.h"
#include "posix.h"
#include "system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace headless {
namespace {

// One State holds everything this backend knows: the script, the positions reached in it, the
// virtual clock, the pixels last shown and a record of what the program asked for. install()
// replaces it whole. The clock moves only in advance(), which the waits and open dialogs call, and
// pump() then delivers the events that have come due. Dialogs take their results from the script's
// answers, and the accessors read the records back.
struct State {
    Script script;
    std::size_t next_event = 0;
    // Each kind of dialog has its own position, so answers must be in order within a kind, but not
    // between kinds.
    std::size_t next_box = 0, next_input = 0, next_folder = 0, next_save = 0;
    std::int64_t now_us = 0;

    bool open = false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> screen;
    int presents = 0;
    std::int64_t last_changed = 0;

    std::vector<MessageBoxRecord> boxes;
    std::vector<InputBoxRecord> inputs;
    std::vector<SaveDialogRecord> saves;
    int folders = 0;
    std::vector<SpawnRecord> spawns;
    // Unset means that sys::program_path() reports the real executable.
    std::optional<std::string> program_path;
    bool console_hidden = false;
    double console_hidden_at_ms = 0;
    std::vector<TitleRecord> titles;
    std::vector<std::string> summary_lines;
    std::string summary_share;
    std::vector<SaidRecord> said;
    std::vector<sys::Action> actions;
    int declarations = 0;
    bool high_contrast = false;
};

State& state()
{
    static State s;
    return s;
}

// Rounds to the nearest microsecond, so 16.6667 ms becomes 16667. Event times and the time limit
// are both compared with the clock in this unit.
std::int64_t to_us(double ms) { return std::llround(ms * 1000.0); }

// A null `why` prints nothing: the script's own close is no failure, and an unanswered dialog has
// already been reported. Since this is declared noreturn, sys::end_program() must not come back.
[[noreturn]] void end_process(int status, const char* why)
{
    if (why) std::fprintf(stderr, "headless: %s\n", why);
    sys::end_program(status);
}

// Zero or negative waits leave the clock alone, as it must not run backwards. Standing exactly at
// the limit is allowed: with a limit of 1000 ms the clock may reach 1,000,000 us, and one more
// ends the program with status 124. No events are delivered here; that is left to pump().
void advance(std::int64_t us)
{
    State& s = state();
    if (us > 0) s.now_us += us;
    if (s.now_us > to_us(s.script.limit_ms)) end_process(124, "virtual time limit reached");
}

void add(Script& script, double at_ms, unsigned short kind, int x, int y, int wheel = 0, int vk = 0)
{
    Script::Event e;
    e.at_ms = at_ms;
    e.kind = Script::Event::Kind::message;
    e.message.message = kind;
    e.message.x = static_cast<short>(x);
    e.message.y = static_cast<short>(y);
    e.message.wheel = static_cast<short>(wheel);
    e.message.vkcode = static_cast<unsigned char>(vk);
    script.events.push_back(std::move(e));
}

}  // namespace

// A scripted key as a keyboard reports it: arrows in their places, letters typing themselves.
plat::input::Key scripted_key(int vk)
{
    using plat::input::Place;
    // The virtual key code doubles as the hardware code, so the press and the release of a
    // scripted key name the same key.
    plat::input::Key key{vk, Place::other, 0, vk};
    switch (vk) {
    case 0x25: key.place = Place::left; break;
    case 0x26: key.place = Place::up; break;
    case 0x27: key.place = Place::right; break;
    case 0x28: key.place = Place::down; break;
    default:
        // Virtual key codes of letters equal the capitals, while the label is what the key types
        // without Shift: 'Q' (81) gives 81 - 65 + 97 = 113, 'q'.
        if (vk >= 'A' && vk <= 'Z') key.label = static_cast<char32_t>(vk - 'A' + 'a');
        break;
    }
    return key;
}

namespace {

// The next scripted answer of one kind, or the end of the program when the script has none.
template <class T>
const T& next_answer(const std::vector<T>& answers, std::size_t& index, const char* dialog)
{
    // A dialog the script did not foresee ends the program with status 125 instead of getting an
    // invented answer. The result refers into the installed script, so it is valid only until the
    // next install().
    if (index >= answers.size()) {
        std::fprintf(stderr, "headless: unanswered %s\n", dialog);
        end_process(125, nullptr);
    }
    return answers[index++];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Script

void Script::mouse_move(double at_ms, int x, int y) { add(*this, at_ms, WM_MOUSEMOVE, x, y); }
void Script::left_down(double at_ms, int x, int y) { add(*this, at_ms, WM_LBUTTONDOWN, x, y); }
void Script::left_up(double at_ms, int x, int y) { add(*this, at_ms, WM_LBUTTONUP, x, y); }
void Script::right_down(double at_ms, int x, int y) { add(*this, at_ms, WM_RBUTTONDOWN, x, y); }
void Script::wheel(double at_ms, int x, int y, int delta) { add(*this, at_ms, WM_MOUSEWHEEL, x, y, delta); }
// Puts a bare message in the queue. Use hold_key() for a key that should pass through
// input::post_key(), as a real keyboard's keys do.
void Script::key_message(double at_ms, int vk, bool down)
{
    add(*this, at_ms, down ? WM_KEYDOWN : WM_KEYUP, 0, 0, 0, vk);
}
// Only noted here; install() turns it into two timed events.
void Script::hold_key(int vk, double from_ms, double to_ms) { holds.push_back({vk, from_ms, to_ms}); }
void Script::close_window(double at_ms)
{
    Event e;
    e.at_ms = at_ms;
    e.kind = Event::Kind::close;
    events.push_back(std::move(e));
}
void Script::hand_in_file(double at_ms, std::string path)
{
    Event e;
    e.at_ms = at_ms;
    e.kind = Event::Kind::file;
    e.file = std::move(path);
    events.push_back(std::move(e));
}
void Script::post_action(double at_ms, int index)
{
    Event e;
    e.at_ms = at_ms;
    e.kind = Event::Kind::action;
    e.action = index;
    events.push_back(std::move(e));
}
void Script::answer_message_box(int button) { box_answers.push_back(button); }
// An empty optional stands for a cancelled box. An empty string is an answer like any other.
void Script::answer_input_box(std::optional<std::string> text) { input_answers.push_back(std::move(text)); }
void Script::answer_folder(std::string folder) { folder_answers.push_back(std::move(folder)); }
void Script::answer_save_file(std::string path) { save_answers.push_back(std::move(path)); }
void Script::probe(double at_ms, std::function<void()> probe)
{
    Event e;
    e.at_ms = at_ms;
    e.kind = Event::Kind::probe;
    e.probe = std::move(probe);
    events.push_back(std::move(e));
}

// ---------------------------------------------------------------------------------------------
// Records

void install(Script script)
{
    // Each hold becomes the key's press and release, in the order the holds were given.
    for (const Script::KeyHold& h : script.holds) {
        // The press is added before the release, so that even a hold from 100 ms to 100 ms keeps
        // that order through the stable sort below.
        for (const bool down : {true, false}) {
            Script::Event e;
            e.at_ms = down ? h.from_ms : h.to_ms;
            e.kind = Script::Event::Kind::key;
            e.message.message = down ? WM_KEYDOWN : WM_KEYUP;
            e.message.vkcode = static_cast<unsigned char>(h.vk);
            script.events.push_back(std::move(e));
        }
    }
    // pump() stops at the first event that is not yet due, so the events must be in time order.
    // Stability keeps events of the same time in the order they were added; key holds, appended
    // last, come after the others.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const Script::Event& a, const Script::Event& b) { return a.at_ms < b.at_ms; });
    plat::reset_canvas();
    State& s = state();
    // This also clears the records, the clock and any program path, so set_program_path() has to
    // be called after install().
    s = State{};
    s.high_contrast = script.high_contrast;
    s.script = std::move(script);
}

double now_ms() { return static_cast<double>(state().now_us) / 1000.0; }
const std::vector<std::uint32_t>& screen() { return state().screen; }
int screen_width() { return state().width; }
int screen_height() { return state().height; }
int present_count() { return state().presents; }
std::int64_t last_present_changed_pixels() { return state().last_changed; }
bool window_open() { return state().open; }
const std::vector<MessageBoxRecord>& message_boxes() { return state().boxes; }
const std::vector<InputBoxRecord>& input_boxes() { return state().inputs; }
const std::vector<SaveDialogRecord>& save_dialogs() { return state().saves; }
int folder_dialogs() { return state().folders; }
const std::vector<SpawnRecord>& spawns() { return state().spawns; }
void set_program_path(std::string path) { state().program_path = std::move(path); }
bool console_hidden() { return state().console_hidden; }
const std::vector<TitleRecord>& titles() { return state().titles; }
const std::vector<std::string>& summary_lines() { return state().summary_lines; }
const std::string& summary_share() { return state().summary_share; }
double console_hidden_at_ms() { return state().console_hidden_at_ms; }
const std::vector<SaidRecord>& said() { return state().said; }
std::vector<std::string> said_texts()
{
    std::vector<std::string> texts;
    for (const SaidRecord& r : state().said)
        texts.push_back(r.text);
    return texts;
}
const std::vector<sys::Action>& declared_actions() { return state().actions; }
int declarations() { return state().declarations; }
void set_high_contrast(bool on) { state().high_contrast = on; }

namespace {
// Kept outside State, so install() does not reset it: a caller that sets it to false must set it
// back itself.
bool locks_exclude = true;
}  // namespace
void set_locks_exclude_others(bool exclude) { locks_exclude = exclude; }
bool locks_exclude_others() { return locks_exclude; }

}  // namespace headless

// ---------------------------------------------------------------------------------------------
// Backend

namespace plat::backend {

using headless::state;

bool open_window(int width, int height)
{
    auto& s = state();
    s.open = true;
    s.width = width;
    s.height = height;
    // Starts all black. Widening the first factor makes the product a std::size_t rather than an
    // int.
    s.screen.assign(static_cast<std::size_t>(width) * height, 0);
    return true;
}

// Copies only the pixels inside the changed rectangles, so a change the caller fails to report
// stays visible as an old pixel in screen(). The count is of pixels that really differed: a 10 by
// 10 rectangle with 3 new pixels counts 3, and overlapping rectangles count a pixel once, since it
// is equal after the first copy.
void present(const std::uint32_t* pixels, int width, int height, const Rect* changed, int count)
{
    auto& s = state();
    // A new size starts again from a black screen, against which this frame is then compared.
    if (width != s.width || height != s.height) open_window(width, height);
    std::int64_t differing = 0;
    for (int i = 0; i < count; ++i) {
        const Rect& r = changed[i];
        // Rectangles are cut to the frame, with right and bottom exclusive: left -4 and right 6
        // covers x from 0 to 5.
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y) {
            for (int x = std::max(r.left, 0); x < std::min(r.right, width); ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * width + x;
                if (s.screen[at] != pixels[at]) {
                    s.screen[at] = pixels[at];
                    ++differing;
                }
            }
        }
    }
    ++s.presents;
    s.last_changed = differing;
}

// The pixels and their size stay readable after the window is closed.
void close_window() { state().open = false; }

std::int64_t now_us() { return state().now_us; }

// Events that come due during the wait are not delivered until the next pump().
void wait_us(std::int64_t microseconds) { headless::advance(microseconds); }

// Virtual time moves only when the program waits: an idle frame waits its pacing, as before.
void idle_wait(std::uint64_t, std::int64_t pacing_us) { headless::advance(pacing_us); }

void pump()
{
    auto& s = state();
    // Everything due is delivered in one call, at the present clock: after a wait from 0 to 50 ms,
    // events at 10 and 20 both arrive at 50, and one at 60 stays for later.
    while (s.next_event < s.script.events.size() &&
           headless::to_us(s.script.events[s.next_event].at_ms) <= s.now_us) {
        // Advance first: a probe may call back into the platform.
        auto& e = s.script.events[s.next_event++];
        switch (e.kind) {
        case headless::Script::Event::Kind::message: input_queue().push(e.message); break;
        case headless::Script::Event::Kind::key:
            input::post_key(headless::scripted_key(e.message.vkcode), e.message.message == WM_KEYDOWN);
            break;
        // Needs no break, because end_process() does not return.
        case headless::Script::Event::Kind::close: headless::end_process(0, nullptr);
        // A probe must not call install(): that would destroy the function while it is running.
        case headless::Script::Event::Kind::probe:
            if (e.probe) e.probe();
            break;
        case headless::Script::Event::Kind::file: input::hand_in_file(e.file); break;
        case headless::Script::Event::Kind::action: input::post_action(e.action); break;
        }
    }
}

void declare_actions(const std::vector<sys::Action>& actions)
{
    auto& s = state();
    s.actions = actions;
    ++s.declarations;
}

void say(std::string_view text) { state().said.push_back({std::string(text), headless::now_ms()}); }

bool high_contrast_preferred() { return state().high_contrast; }

namespace {

// A box or dialog stays open for the script's dialog_ms; the input due meanwhile arrives.
void stay_open()
{
    // With no dialog time set, the clock stands still and nothing is pumped. Otherwise the time
    // limit can end the program while the dialog is open.
    const double ms = state().script.dialog_ms;
    if (ms <= 0) return;
    headless::advance(headless::to_us(ms));
    pump();
}

}  // namespace

// The answer is handed over as the script gives it; `maxcount` is recorded but not applied. On a
// cancel, `text` keeps its old value.
bool input_box(std::string& text, int maxcount, std::string_view prompt, std::string_view title,
               std::string_view default_text, int width, int height, bool only_ok)
{
    auto& s = state();
    stay_open();
    s.inputs.push_back({std::string(prompt), std::string(title), std::string(default_text), maxcount, width,
                        height, only_ok});
    const auto& answer = headless::next_answer(s.script.input_answers, s.next_input, "input box");
    if (!answer) return false;
    text = *answer;
    return true;
}

// The blocking calls: the core has pumped and shown the frame before each.

int message_box(std::string_view text, std::string_view caption, unsigned style)
{
    auto& s = state();
    // Taken before the box stays open, because the record needs the answer and the opening time. A
    // second box opened by a probe meanwhile therefore gets the next answer, not this one.
    const int answer = headless::next_answer(s.script.box_answers, s.next_box, "message box");
    s.boxes.push_back({std::string(text), std::string(caption), style, answer, headless::now_ms()});
    stay_open();
    return answer;
}

void sleep_ms(unsigned milliseconds)
{
    // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, more than 32 bits hold.
    headless::advance(static_cast<std::int64_t>(milliseconds) * 1000);
    pump();
}

std::string pick_folder(sys::PickerVariant)
{
    auto& s = state();
    // Counted on opening, so a probe that runs while the dialog is open already sees it.
    ++s.folders;
    stay_open();
    return headless::next_answer(s.script.folder_answers, s.next_folder, "folder dialog");
}

std::string save_file_name(std::string_view filter, const std::string& default_extension)
{
    auto& s = state();
    s.saves.push_back({std::string(filter), default_extension});
    stay_open();
    return headless::next_answer(s.script.save_answers, s.next_save, "save dialog");
}

}  // namespace plat::backend

// ---------------------------------------------------------------------------------------------
// The rest of the system facade

namespace sys {

using headless::state;

bool touch_screen() { return state().script.touch_screen; }

std::string program_path()
{
    const auto& s = state();
    return s.program_path ? *s.program_path : plat::posix::self_exe_path();
}

void hide_console()
{
    // There is no console window here; the request is recorded for the tests.
    plat::backend::pump();
    auto& s = state();
    // Tested before the flag is set, so later calls keep the time of the first.
    if (!s.console_hidden) s.console_hidden_at_ms = headless::now_ms();
    s.console_hidden = true;
}

bool start_detached(const std::string& program, const std::vector<std::string>& args)
{
    // Recorded whether or not the start succeeds; the program is then really started.
    state().spawns.push_back({program, args});
    return plat::posix::spawn_detached(program, args);
}

std::int64_t unix_time()
{
    const auto& s = state();
    if (!s.script.unix_time) return static_cast<std::int64_t>(std::time(nullptr));
    // A scripted start time moves with the virtual clock in whole seconds: a start of 1000 and a
    // clock of 2,500,000 us give 1002. Without one, the real time is used, which virtual waits do
    // not move.
    return *s.script.unix_time + s.now_us / 1'000'000;
}

void set_title(std::string_view title, std::optional<std::uint32_t> number, bool daily)
{
    // -1 stands for no number. The wider type keeps it apart from every 32-bit value.
    state().titles.push_back({std::string(title), number ? static_cast<long long>(*number) : -1, daily});
}

void set_summary(const std::vector<std::string>& lines, const std::string& share)
{
    // Only the latest summary is kept, whereas titles are collected in a list.
    state().summary_lines = lines;
    state().summary_share = share;
}

// The files' locks are flock's (platform/posix), unless a test says they keep no one out.
bool locks_exclude_others() { return headless::locks_exclude_others(); }

}  // namespace sys
