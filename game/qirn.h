// The labyrinth game: its fixed sizes, its globals and its functions, file by file.
//
// The whole game state has static storage and is read and written directly by the functions
// below, on the main thread only. Drawing and input go through graphics.h, everything else that
// touches the operating system through system.h.
#pragma once

#include "graphics.h"
#include "system.h"

#include <string>

// ---- state.cpp: sizes and globals ----------------------------------------------------------

inline constexpr int QIRN_SIZE = 50;  // rows and columns of the grid
inline constexpr int WINDOW_WIDTH = 900;
inline constexpr int WINDOW_HEIGHT = 900;
inline constexpr int CELL_SIZE = 15;  // one drawn cell, in pixels
inline constexpr int MARGIN = 25;     // window edge to the first cell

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

// ---- movement.cpp: keys and finish ---------------------------------------------------------

inline constexpr int WALK_ON = 0;        // the frame goes on
inline constexpr int WALK_BLOCKED = 1;   // a wall stopped a move: the frame ends without a flush
inline constexpr int WALK_FINISHED = 2;  // the finish screen has run: the game ends
// Where the finish screen writes how well it went: below the countdown text at (400, 500).
inline constexpr int FIN_X = 220;
inline constexpr int FIN_Y = 545;
inline constexpr int FIN_STEP = 24;
// Polls W, S, A, D in this order and moves the player one cell for each key held down.
int walk();
// The finish screen: five one-second countdown texts over the finish picture.
void fif_();

// ---- screens.cpp: rules and about ----------------------------------------------------------

// Each saves the window, shows its screen until "Back" is clicked and puts the window back.
void rule();
void about_();

// ---- files.cpp: labyrinth files ------------------------------------------------------------

// The folder picker: the chosen folder as UTF-8, or "".
std::string path();
void save();
void sign_in();
void sign_in_open(std::string pa);
// A file dropped on the window or page, if one waits: opened as Open opens the chosen file.
void sign_in_handed();
// The save-file chooser; the chosen path, or "" (valid until the next call).
const char* GetMmaFileName();
bool containsChinese(const std::string& str);
bool isChineseStartByte(unsigned char c);
// The whole content of a file; false when it cannot be opened or read.
bool read_file(const std::string& file, std::string& content);

// ---- record.cpp: the labyrinth's number, the finish's count and the bests ---------------------

// The labyrinth's number (the seed it was generated from), or -1 for one opened from a file.
extern long long number;
extern bool daily;          // generated as the labyrinth of the day
extern std::string opened;  // the file it was opened from, or ""

// The count from the first step to the finish: steps are moves that changed the figure's cell;
// the time is the time the board was shown and playable (screens and boxes do not count).
extern int steps;
extern long long play_ms;
// Where the figure started, and the fewest steps from there to 'F' (-1: no way leads there).
extern int start_x, start_y;
extern int way;

// What the first argument asks for (arg_kind): a file to open, a labyrinth by its number, the
// labyrinth of the day, or a number that is none (the message is in the text).
inline constexpr int ARG_FILE = 0;
inline constexpr int ARG_NUMBER = 1;
inline constexpr int ARG_DAILY = 2;
inline constexpr int ARG_BAD = 3;
int arg_kind(const std::string& arg, unsigned& seed, std::string& message);
// The first second of the current day in UTC.
unsigned today();

// Names the labyrinth now in the grid (its number, or the file it came from) in the title and
// starts the count afresh from the figure's position.
void name_number(unsigned seed, bool of_the_day);
void name_file(const std::string& file);
// Starts the count afresh: no steps, no time, the start where the figure stands, the shortest way.
void count_reset();
// The fewest steps from (start_x, start_y) to the nearest 'F' over the cells the figure can
// enter, or -1 when none can be reached.
int shortest_way();
// A move changed the figure's cell: one step more; the first starts the clock.
void count_step();
// The clock stops while a screen or box is open, and goes on when it closes.
void clock_pause();
void clock_resume();

// The finish: stops the clock, keeps the bests and makes the finish's lines (fin_lines of them).
void finish_record();
extern std::string fin_line[2];
extern int fin_lines;

// The bests kept on this device for one labyrinth: fewest steps and shortest time.
struct best_ {
    int steps = 0;
    long long ms = 0;
};
// The store's file in the user's data folder, or "" when there is none.
std::string bests_file();
// Reads the store (a bad one is set aside), merges this finish into the labyrinth's entry (its
// key: "n<number>", or "f<hash of the grid it was opened with>"), writes it whole and returns
// the earlier best through `before`: false when there was none.
bool keep_best(const std::string& key, const best_& now, best_& before);
