// The labyrinth game: its fixed sizes, its globals and its functions, file by file.
//
// The whole game state has static storage and is read and written directly by the functions
// below, on the main thread only. Drawing and input go through graphics.h, everything else that
// touches the operating system through system.h.
#pragma once

#include "graphics.h"
#include "system.h"

#include <map>
#include <string>
#include <vector>

// ---- state.cpp: sizes and globals ----------------------------------------------------------

inline constexpr int QIRN_SIZE = 50;  // rows and columns of the grid
inline constexpr int WINDOW_WIDTH = 900;
inline constexpr int WINDOW_HEIGHT = 900;
inline constexpr int CELL_SIZE = 15;  // one drawn cell, in pixels
inline constexpr int MARGIN = 25;     // window edge to the first cell
// Between the folders of a path on this system.
#if defined(_WIN32)
inline constexpr char SEPARATOR = '\\';
#else
inline constexpr char SEPARATOR = '/';
#endif

// The grid, row first: '*' wall, '+' passage, '0' the player, 'F' finish, 'S' start mark.
// Holds zero bytes (drawn as nothing) until it is first filled.
extern char arr[QIRN_SIZE][QIRN_SIZE];

// The player: x is the row, y the column; diredtion is "on", "under", "left" or "right".
struct role_ {
    int x = 0;
    int y = 0;
    std::string diredtion;
    IMAGE _on;
    IMAGE _left;
    IMAGE _right;
    IMAGE _under;
};
extern role_ role;

// The pointer position of the last mouse-move message taken by any input loop.
struct mou_ {
    int x = 0;
    int y = 0;
};
extern mou_ mou;
extern ExMessage Mou_N;  // the last message taken; an empty poll leaves it as it was
extern int msb;          // the answer of the last side-bar confirmation

extern IMAGE bg_im;   // background, 900 x 900
extern IMAGE r_go;    // passage tile, 15 x 15
extern IMAGE r_stop;  // wall tile, 15 x 15
extern IMAGE fif;     // finish picture, 900 x 900
extern IMAGE about;   // about picture, 900 x 900

// True when the byte is one of the five cell codes.
bool is_cell_code(char c);

// ---- spine.cpp: entry, side bar, restart ---------------------------------------------------

// The game's whole life: start-up, the rules screen, the labyrinth from the file named by the
// first argument or generated, then the frame loop until the player leaves, restarts or
// finishes. Returns 0. Each program's main (main.cpp) calls it.
int qirn_main(int len, char** path);

// The folder of the running program without a trailing separator, or "".
std::string GetProgramDirectory();
// One filled button from (x, y) to (wx, hy) with r x r elliptic corners and its label at
// (tx, ty) in the current text colour; leaves the fill colour as it found it.
void button(int x, int y, int wx, int hy, const char* way, int r, int tx, int ty, const char* text,
            COLORREF c);
// Starts a new instance of the game without arguments and returns at once.
void restart();

inline constexpr int FRAME_ON = 0;   // the frame loop goes on
inline constexpr int FRAME_END = 1;  // the game ends: main returns 0
// One pass of the frame loop: labels, one input message, the side bar with its hover and
// actions, the movement step and the flush (skipped when a wall stopped a move).
int frame();

// ---- actions.cpp: the side bar and the keys ---------------------------------------------------

// The side bar's seven buttons, top to bottom: what draws them, hit-tests them, is declared to
// the front end (sys::declare_actions) and is performed on a click or a front end's request.
// What a button or key does is a code that bar_act or key_act switches on, never a pointer to a
// function: the page's waits (screens, boxes, pauses) cannot pass through a call by pointer.
inline constexpr int BAR_LEFT = 820;
inline constexpr int BAR_RIGHT = 899;
inline constexpr int BAR_COUNT = 7;
inline constexpr COLORREF BAR_HOVER = LIGHTGRAY;
enum bar_does { BAR_EXIT, BAR_SAVE, BAR_OPEN, BAR_RESTART, BAR_REFRESH, BAR_RULES, BAR_ABOUT };
struct bar_action {
    const char* label;
    COLORREF fill;    // the normal fill
    int top, bottom;  // from BAR_LEFT to BAR_RIGHT
    int tx, ty;       // the label's top-left
    bar_does does;
};
extern const bar_action bar[BAR_COUNT];
// Declares the bar's labels and fills to the front end, once.
void bar_declare();
// Draws button i with this fill.
void bar_button(int i, COLORREF fill);
// Whether button i is under the pointer held in mou.
bool bar_under_pointer(int i);
// Performs button i's action, the clock paused meanwhile: FRAME_END when the game ends, else
// (also for an i that names no button) FRAME_ON.
int bar_act(int i);

// The game's keys, one row each: its virtual-key code (0 for the walk's keys, which walk reads
// itself), its name and what it does, as the rules screen and the README list them, and what one
// press performs (key_act).
enum key_does { KEY_WALK, KEY_WHERE, KEY_WAY, KEY_TRAIL, KEY_TIMES, KEY_RUN, KEY_RUN_NEXT, KEY_LOOK };
struct game_key {
    int vk;
    const char* name;
    const char* does_text;
    key_does does;
};
extern const game_key game_keys[];
extern const int KEY_COUNT;
// Performs what one press of a key does.
void key_act(int does);
// The actions a front end may offer besides the side bar's, declared after its seven (their
// indexes follow the bar's): what the keys G, T, K do, and Run, which makes the next direction
// (a flick, a pad press or a key) a run.
inline constexpr int MORE_COUNT = 4;
struct more_action {
    const char* label;
    COLORREF fill;
    key_does does;
};
extern const more_action more_actions[MORE_COUNT];
extern bool run_armed;  // Run was asked for: the next direction runs
// Performs each key's action once for every press of it (sys::key_pressed); once a frame.
void keys_poll();
// The rules screen's line of keys besides the walk's: "Keys: P says ...; C ...".
std::string keys_line();

// ---- speech.cpp: what the game says -------------------------------------------------------------

// Where the figure stands and which ways are open: "Row 3, column 7. Open: up, left." with
// " Dead end." after a single way and " Junction." after three or four.
std::string where_text();
// Where the nearest 'F' lies from the figure: "The finish is 31 rows down and 12 columns right."
std::string finish_text();
// Says where_text, followed by finish_text when asked.
void say_where(bool with_finish);
// Says lines shown on a screen as one text, each line a sentence, leading blanks dropped.
void say_lines(const char* const* lines, int count);

// ---- labyrinth.cpp: generation -------------------------------------------------------------

// The game's own random generator, the same on every platform, so that a seed names one
// labyrinth everywhere: the classic linear congruential one, values 0 ... RAND_MAX_.
inline constexpr int RAND_MAX_ = 32767;
void srand_(unsigned seed);
int rand_();

// Fills the grid with a fresh labyrinth seeded with the time in seconds.
void pl();
// Fills the grid with the labyrinth of this seed, its number.
void pl_seed(unsigned seed);
// The steps of pl, for callers that seed the generator (srand_) themselves.
void pl_reset();  // every cell a wall
void pl_carve();  // depth-first carve over the odd rooms, four draws per pass
void pl_open();   // ten border openings, two draws each
// The player at (0, 0), the finish at (49, 49), and the two cells next to the start opened.
void start_marks();

// ---- board.cpp: drawing the grid -----------------------------------------------------------

// Repaints the whole window: background, then every cell from the grid.
void output();
// Paints one cell (row x, column y) with the picture of draw code a: 'r', 'l', 'u', 'o' the
// figure, 's' wall, 'g' passage; any other code draws nothing.
void output2(int x, int y, char a);

// ---- layers.cpp: the way and the trail, drawn over the board --------------------------------

// What is drawn over each cell besides its tile; never part of the grid, never saved.
inline constexpr unsigned char LAYER_TRAIL = 1;  // the figure has left the cell
inline constexpr unsigned char LAYER_WAY = 2;    // the cell lies on the way shown to 'F'
extern unsigned char layer[QIRN_SIZE][QIRN_SIZE];
extern bool way_on;    // the way is drawn (G)
extern bool trail_on;  // the trail is drawn (T; the setting "trail", "on" or "off")
// A new labyrinth: no trail, no way; the trail shown as the settings say.
void layers_reset();
// G: draws the shortest way from the figure to 'F' (the run then keeps no best and no streak),
// or takes it off again.
void show_way();
// T: shows or hides the trail.
void toggle_trail();
// The figure has left (from_x, from_y): the trail marks it, and a way shown leads on from the
// figure's new cell.
void layer_moved(int from_x, int from_y);
// The marks of one cell over its tile, and of every cell (after output).
void draw_layer_cell(int i, int j);
void draw_layers();

// The looks: the usual one draws the installed pictures; the high-contrast one draws pictures
// made here, whose every pair (wall and passage, the figure and either, the labels and what lies
// behind them) keeps a luminance contrast of at least 3 : 1 also to protanopic, deuteranopic and
// tritanopic eyes, passages still green and walls red.
inline constexpr int LOOK_USUAL = 0;
inline constexpr int LOOK_HIGH = 1;
inline constexpr COLORREF HIGH_PASSAGE = 0x008C00;     // (0, 140, 0)
inline constexpr COLORREF HIGH_WALL = 0x000046;        // (70, 0, 0)
inline constexpr COLORREF HIGH_FIGURE = WHITE;         // with a black arrow
inline constexpr COLORREF HIGH_ARROW = BLACK;
inline constexpr COLORREF HIGH_BACKGROUND = 0x280A0A;  // (10, 10, 40)
extern int look;  // the look drawn now
// At start-up, once the usual pictures are loaded: the look the player chose (the setting
// "look"), or else the one the platform's contrast preference asks for, put in place.
void look_start();
// Puts the pictures of a look in place of bg_im, r_go, r_stop and the figure's; draws nothing.
void look_set(int which);
// Key C: the other look, chosen from now on and remembered, the board drawn again, and said.
void look_switch();
// Once a frame: until the player chooses, the look follows the platform's preference, asked
// once a second, and the board is drawn again when it changes.
void look_poll();

// ---- own_file.cpp: the game's own small files (bests, settings) ------------------------------

// The folder of a file of the game's own: all before its last separator.
std::string own_folder(const std::string& file);
enum class own_file_ { LOCKED, NO_DATA_FOLDER, NO_FOLDER, NOT_LOCKED };
// Makes the game's own folder of `file` (never the user's data folder itself) and takes the
// file's lock (`file`.lock), waiting up to wait_ms: LOCKED with `lock` held, else what stopped it.
own_file_ lock_own_file(const std::string& file, unsigned wait_ms, sys::FileLock& lock);
// Writes `text` whole to a file beside `file`, then puts it in the place of `file`; false (and
// nothing left beside it) when any of that fails, with `why` (when given) the system's reason
// where it gave one ("" where not).
bool write_whole(const std::string& file, const std::string& text, std::string* why = nullptr);

// ---- settings.cpp: the player's settings -------------------------------------------------------

// The settings file beside the bests (settings.txt in the game's data folder), or "" when there
// is no data folder.
std::string settings_file();
// A setting's value, or "" when it was never set (or cannot be read).
std::string setting(const std::string& name);
// Sets a setting (a name of letters, digits, '_' and '-'; a value of one line) for this game and,
// where the settings file can be written, for the games after it: the file is written whole to a
// new file, which then takes its name.
void set_setting(const std::string& name, const std::string& value);

// ---- movement.cpp: keys and finish ---------------------------------------------------------

inline constexpr int WALK_ON = 0;        // the frame goes on
inline constexpr int WALK_BLOCKED = 1;   // a wall stopped a move: the frame ends without a flush
inline constexpr int WALK_FINISHED = 2;  // the finish screen has run: the game ends
// Where the finish screen writes how well it went: below the countdown text at (400, 500).
inline constexpr int FIN_X = 220;
inline constexpr int FIN_Y = 545;
inline constexpr int FIN_STEP = 24;
// Polls W, S, A, D in this order and moves the player one cell for each key held down. Says the
// figure's place (where_text) in the first frame in which no direction key is held after a step,
// or when a wall stops it, and "Wall." once for each push against a wall or the grid's edge.
int walk();  // with Shift held, the first direction runs (run.cpp)
// A new board: its place is said at the next frame without keys, and a wall afresh.
void walk_said_afresh();
// One step in direction k (0 up, 1 down, 2 left, 3 right), as a key makes it, without the pause.
int step(int k);
inline constexpr int VK_SHIFT_ = 0x10;

// ---- run.cpp: the run to the next junction ---------------------------------------------------

// Steps in direction k, then on along the corridor round its bends, one cell every 40 ms, each
// shown and counted, until a junction, a dead end or 'F'; any key, button or tap stops it (a
// flick, which posts no message, does not).
int run(int k);
// The finish screen: five one-second countdown texts over the finish picture.
void fif_();

// ---- screens.cpp: rules and about ----------------------------------------------------------

// Each saves the window, shows its screen until "Back" is clicked or Return, Escape or Space is
// pressed, and puts the window back.
void rule();
void about_();

// ---- files.cpp: labyrinth files ------------------------------------------------------------

// The folder picker: the chosen folder as UTF-8, or "".
std::string path();
void save();
void sign_in();
void sign_in_open(std::string pa);
// The file argument: `here` is the typed path resolved against the folder the game was started
// in; when nothing is there, the typed path is tried in the game's folder. Messages name it as
// typed.
void sign_in_typed(const std::string& typed, const std::string& here);
// A file dropped on the window or page, if one waits: opened as Open opens the chosen file.
void sign_in_handed();
// The save-file chooser; the chosen path, or "" (valid until the next call).
const char* GetMmaFileName();
bool containsChinese(const std::string& str);
bool isChineseStartByte(unsigned char c);
// The whole content of a regular file of at most 16 MiB; false when it cannot be read.
bool read_file(const std::string& file, std::string& content);

// ---- arguments.cpp: the first argument ---------------------------------------------------

// What the first argument asks for (arg_kind): a file to open, a labyrinth by its number, the
// labyrinth of the day, or a number that is none (the message is in the text).
inline constexpr int ARG_FILE = 0;
inline constexpr int ARG_NUMBER = 1;
inline constexpr int ARG_DAILY = 2;
inline constexpr int ARG_BAD = 3;
int arg_kind(const std::string& arg, unsigned& seed, std::string& message);
// The first second of the current day in UTC.
unsigned today();
// A whole number of at most `digits` decimal digits and nothing else (no sign, no blank).
bool whole(const std::string& text, unsigned long long& value, std::size_t digits);

// ---- way.cpp: the shortest way -------------------------------------------------------------

// The cells of a shortest way from (x, y) to the nearest 'F' over the cells the figure can
// enter, (x, y) first and that 'F' last, each as row * QIRN_SIZE + column; empty when none
// leads there. A way needs one step at least: an 'F' at (x, y) itself is not the end.
std::vector<int> way_from(int x, int y);
// The fewest steps from (start_x, start_y) to the nearest 'F', or -1 when none can be reached.
int shortest_way();

// ---- count.cpp: the count and the clock ------------------------------------------------------

// The count from the first step to the finish: steps are moves that changed the figure's cell;
// the time is the time the board was shown and playable (screens and boxes do not count).
extern int steps;
extern long long play_ms;
// Where the figure started, and the fewest steps from there to 'F' (-1: no way leads there).
extern int start_x, start_y;
extern int way;

// Starts the count afresh: no steps, no time, the start where the figure stands, the shortest way.
void count_reset();
// A move changed the figure's cell: one step more; the first starts the clock (and marks the
// labyrinth of the day as played).
void count_step();
// The clock stops while a screen or box is open, and goes on when it closes.
void clock_pause();
void clock_resume();
// m:ss, or h:mm:ss from an hour on; "1 step", "2 steps".
std::string clock_text(long long ms);
std::string step_text(int n);

// ---- store.cpp: the bests and the days played, kept on this device ---------------------------

// The bests for one labyrinth: fewest steps and shortest time (each on its own).
struct best_ {
    int steps = 0;
    long long ms = 0;
};
// One day's labyrinth of the day as played on this device.
struct day_ {
    long long day = 0;  // its first second in UTC: the labyrinth's number
    int steps = 0;
    int shortest = 0;   // the fewest steps of its way
    long long ms = 0;
    bool finished = false;
    bool shown = false;  // the player was shown the way: the day does not count
};
struct store_ {
    std::map<std::string, best_> bests;  // by key: "n<number>", or "f<hash of the grid opened>"
    std::map<long long, day_> days;      // by day
};
// What a finish (or the first step of a labyrinth of the day) adds to the store.
struct change_ {
    std::string key;
    bool has_best = false;
    best_ best;
    bool has_day = false;
    day_ day;
};

// The store's file in the user's data folder, or "" when there is none.
std::string bests_file();
// Whether a count can be true: a step at least, no fewer than the shortest way, and time taken
// from the second step on.
bool possible(const best_& b, int shortest);
// Merges one best or one day into a store: the fewer steps and the shorter time; for a day, one
// that counts before one that was shown the way before one only played.
void merge_best(store_& store, const std::string& key, const best_& now);
void merge_day(store_& store, const day_& now);
// The store's text into `store`; lines that are none of ours go to `bad` (as lines). False when
// the head is none of ours ("qirn bests 2", or "qirn bests 1" with bests only): all is bad then.
bool parse_store(const std::string& text, store_& store, std::string& bad);
std::string store_text(const store_& store);
// Under the store's lock: reads it again (setting a damaged store or bad lines aside), merges the
// change and writes it whole (not when it changes nothing). `was` is the store as read, `now` with the change (also when the
// store could not be written; what went wrong is said once on standard error). False when the
// change is not kept.
bool keep(const change_& change, store_& was, store_& now);
// Keeps one finish's best; returns the earlier best through `before`: false when there was none.
bool keep_best(const std::string& key, const best_& now, best_& before);

// ---- days.cpp: the labyrinth of the day's streak and statistics ------------------------------

// A day (its first second in UTC) as YYYY-MM-DD, and back; false for no date from 1970 on.
std::string day_text(long long day);
bool day_value(const std::string& text, long long& day);
struct stats_ {
    int played = 0;    // days with a line in the store
    int finished = 0;  // days finished without being shown the way
    int current = 0;   // consecutive days finished up to the last, while that is today or yesterday
    int longest = 0;
    int buckets[4] = {};  // steps: the shortest way, within 10 %, within 25 %, more
};
// The statistics of the store's days at the calendar time `now` (seconds).
stats_ day_stats(const store_& store, long long now);
// "Day streak 5 (longest 9), 12 of 14 days finished".
std::string stats_line(const stats_& s);

// ---- record.cpp: the labyrinth's name and the finish -----------------------------------------

// The labyrinth's number (the seed it was generated from), or -1 for one opened from a file.
extern long long number;
extern bool daily;          // generated as the labyrinth of the day
extern std::string opened;  // the file it was opened from, or ""
extern bool way_shown;      // the way was shown in this run: it keeps no best and no streak
extern bool times_shown;    // the finish's lines and share text tell the time (K; the setting "times")
// K: the times hidden or shown again.
void toggle_times();

// Names the labyrinth now in the grid (its number, or the file it came from) in the title and
// starts the count afresh from the figure's position.
void name_number(unsigned seed, bool of_the_day);
void name_file(const std::string& file);
// The first step of a labyrinth of the day: the day is kept as played.
void day_started();
// The finish: stops the clock, keeps the best and the day, and makes the finish's lines
// (fin_lines of them) and the summary with its share text.
void finish_record();
// During the countdown: keeps the finish again where another game wrote the store without it and
// the store's lock cannot keep such games out.
void finish_recheck();
inline constexpr int FIN_LINES = 4;
extern std::string fin_line[FIN_LINES];
extern int fin_lines;
