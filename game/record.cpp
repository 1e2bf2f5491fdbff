#include "qirn.h"

#include <cstdio>
#include <map>
#include <queue>
#include <string>
#include <utility>
#include <vector>

long long number = -1;
bool daily = false;
std::string opened;

int steps = 0;
long long play_ms = 0;
int start_x = 0, start_y = 0;
int way = -1;

std::string fin_line[2];
int fin_lines = 0;

namespace {

#if defined(_WIN32)
constexpr char SEPARATOR = '\\';
#else
constexpr char SEPARATOR = '/';
#endif

const char* const STORE_HEAD = "qirn bests 1";

bool counting = false;      // the first step has been made
long long clock_from = -1;  // when the running stretch of play began, or -1: the clock stands
std::string key;            // the labyrinth's key in the store: its number, or a hash of its grid

// m:ss, or h:mm:ss from an hour on.
std::string clock_text(long long ms)
{
    const long long s = ms / 1000;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string step_text(int n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

// The part of a path after its last separator.
std::string file_name(const std::string& file)
{
    const std::size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// FNV-1a over the grid, as 16 hexadecimal digits.
std::string grid_hash()
{
    unsigned long long h = 1469598103934665603ull;
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++)
            h = (h ^ static_cast<unsigned char>(arr[i][j])) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", h);
    return text;
}

// A whole number of at most `digits` decimal digits, nothing else.
bool whole(const std::string& text, unsigned long long& value, std::size_t digits)
{
    if (text.empty() || text.size() > digits) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// ---- the store ----

using Store = std::map<std::string, best_>;

// The store's text: its head line, then one line per labyrinth "<key> <steps> <ms>", each ended
// by a line feed. False for anything else.
bool parse_store(const std::string& text, Store& store)
{
    std::size_t at = 0;
    bool head = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;  // a cut last line
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (head) {
            if (line != STORE_HEAD) return false;
            head = false;
            continue;
        }
        const std::size_t a = line.find(' ');
        const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos) return false;
        const std::string k = line.substr(0, a);
        unsigned long long s = 0, ms = 0;
        if (k.size() < 2 || k.size() > 17 || (k[0] != 'n' && k[0] != 'f')) return false;
        if (!whole(line.substr(a + 1, b - a - 1), s, 9) || !whole(line.substr(b + 1), ms, 15)) return false;
        best_ best;
        best.steps = static_cast<int>(s);
        best.ms = static_cast<long long>(ms);
        store[k] = best;
    }
    return !head;
}

// Reads the store. A store that is there but cannot be read or understood is set aside as
// "<file>.bad" (an earlier one replaced) and told on standard error; false when it could not be
// set aside either, so that it is never written over.
bool load_store(const std::string& file, Store& store)
{
    if (!sys::file_exists(file)) return true;
    std::string text;
    if (read_file(file, text) && parse_store(text, store)) return true;
    store.clear();
    const std::string aside = file + ".bad";
    if (sys::replace_file(file, aside)) {
        std::fprintf(stderr,
                     "qirn: the bests in %s could not be read; they are kept as %s and new ones begin\n",
                     file.c_str(), aside.c_str());
        return true;
    }
    std::fprintf(stderr, "qirn: the bests in %s could not be read nor set aside; no bests are kept\n",
                 file.c_str());
    return false;
}

// Writes the whole store to a file beside it, then puts that in its place.
bool write_store(const std::string& file, const Store& store)
{
    std::string text = std::string(STORE_HEAD) + "\n";
    for (const auto& [k, best] : store)
        text += k + " " + std::to_string(best.steps) + " " + std::to_string(best.ms) + "\n";
    const std::string temp = file + ".new";
    bool written = false;
    {
        sys::File f = sys::open_file(temp, "wb");
        if (!f) return false;
        written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
        written = std::fflush(f.get()) == 0 && written;
        written = std::fclose(f.release()) == 0 && written;
    }
    if (written && sys::replace_file(temp, file)) return true;
    sys::remove_file(temp);
    return false;
}

}  // namespace

int arg_kind(const std::string& arg, unsigned& seed, std::string& message)
{
    if (arg == "--daily") {
        seed = today();
        return ARG_DAILY;
    }
    const std::string option = "--labyrinth=";
    if (arg.rfind(option, 0) != 0) return ARG_FILE;
    const std::string text = arg.substr(option.size());
    unsigned long long value = 0;
    // Leading zeros are allowed; twenty digits cannot overflow the check below.
    std::size_t digits = text.find_first_not_of('0');
    digits = digits == std::string::npos ? 1 : text.size() - digits;
    if (digits <= 10 && whole(text, value, text.size()) && value <= 4294967295ull) {
        seed = static_cast<unsigned>(value);
        return ARG_NUMBER;
    }
    message = "Not a labyrinth number: \"" + text +
              "\"\nA labyrinth number is a whole number from 0 to 4294967295.";
    return ARG_BAD;
}

unsigned today()
{
    const long long t = sys::unix_time();
    return static_cast<unsigned>(t - t % 86400);
}

void name_number(unsigned seed, bool of_the_day)
{
    number = seed;
    daily = of_the_day;
    opened.clear();
    key.assign(1, 'n');
    key += std::to_string(seed);
    sys::set_title("Qirn \xE2\x80\x94 labyrinth " + std::to_string(seed), seed, of_the_day);
    count_reset();
}

void name_file(const std::string& file)
{
    number = -1;
    daily = false;
    opened = file;
    key.assign(1, 'f');
    key += grid_hash();
    sys::set_title("Qirn \xE2\x80\x94 " + file_name(file));
    count_reset();
}

void count_reset()
{
    steps = 0;
    play_ms = 0;
    counting = false;
    clock_from = -1;
    start_x = role.x;
    start_y = role.y;
    way = shortest_way();
}

int shortest_way()
{
    std::vector<int> dist(QIRN_SIZE * QIRN_SIZE, -1);
    std::queue<int> todo;
    dist[start_x * QIRN_SIZE + start_y] = 0;
    todo.push(start_x * QIRN_SIZE + start_y);
    const int dx[4] = {1, 0, -1, 0};
    const int dy[4] = {0, 1, 0, -1};
    while (!todo.empty()) {
        const int at = todo.front();
        todo.pop();
        const int x = at / QIRN_SIZE, y = at % QIRN_SIZE;
        if (arr[x][y] == 'F' && at != start_x * QIRN_SIZE + start_y) return dist[at];
        for (int d = 0; d < 4; d++) {
            const int nx = x + dx[d], ny = y + dy[d];
            if (nx < 0 || nx >= QIRN_SIZE || ny < 0 || ny >= QIRN_SIZE) continue;
            const int next = nx * QIRN_SIZE + ny;
            if (dist[next] != -1 || arr[nx][ny] == '*') continue;
            dist[next] = dist[at] + 1;
            todo.push(next);
        }
    }
    return -1;
}

void count_step()
{
    steps++;
    if (!counting) {
        counting = true;
        clock_from = sys::clock_ms();
    }
}

void clock_pause()
{
    if (clock_from < 0) return;
    play_ms += sys::clock_ms() - clock_from;
    clock_from = -1;
}

void clock_resume()
{
    if (counting && clock_from < 0) clock_from = sys::clock_ms();
}

std::string bests_file()
{
    const std::string data = sys::user_data_folder();
    if (data.empty()) return "";
    return data + SEPARATOR + "qirn" + SEPARATOR + "bests.txt";
}

bool keep_best(const std::string& k, const best_& now, best_& before)
{
    const std::string file = bests_file();
    if (file.empty() || k.empty()) return false;
    // Only the game's own folder is made: a missing or read-only data folder keeps no bests.
    const std::string folder = file.substr(0, file.find_last_of(SEPARATOR));
    if (!sys::file_exists(sys::user_data_folder())) return false;
    sys::create_directories(folder);
    Store store;
    if (!load_store(file, store)) return false;
    const auto found = store.find(k);
    const bool known = found != store.end();
    if (known) before = found->second;
    best_ best = known ? before : now;
    if (now.steps < best.steps) best.steps = now.steps;
    if (now.ms < best.ms) best.ms = now.ms;
    store[k] = best;
    write_store(file, store);
    return known;
}

void finish_record()
{
    clock_pause();
    const std::string count = step_text(steps) + " in " + clock_text(play_ms);
    std::string to_f;
    if (way >= 0)
        to_f = " - the shortest way is " + step_text(way);
    else
        to_f = " - no way leads from the start to F";
    fin_line[0] = count + to_f;
    fin_lines = 1;
    best_ now;
    now.steps = steps;
    now.ms = play_ms;
    best_ before;
    if (keep_best(key, now, before)) {
        const int best_steps = before.steps < now.steps ? before.steps : now.steps;
        const long long best_ms = before.ms < now.ms ? before.ms : now.ms;
        fin_line[1] = "Your best: " + step_text(best_steps) + ", " + clock_text(best_ms);
        fin_lines = 2;
    }
    std::string share = "Qirn ";
    if (number >= 0)
        share += "labyrinth " + std::to_string(number);
    else
        share += file_name(opened);
    share += " \xE2\x80\x94 " + count;
    if (way >= 0) share += " (shortest " + std::to_string(way) + ")";
    std::vector<std::string> lines(fin_line, fin_line + fin_lines);
    sys::set_summary(lines, share);
}
