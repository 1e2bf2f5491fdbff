#include "qirn.h"

#include <cstdio>
#include <string>
#include <vector>

long long number = -1;
bool daily = false;
std::string opened;
bool way_shown = false;
bool times_shown = true;

std::string fin_line[FIN_LINES];
int fin_lines = 0;

namespace {

const char* const BUCKET[4] = {"shortest", "within 10 %", "within 25 %", "more"};

std::string key;  // the labyrinth's key in the store: its number, or a hash of its grid
change_ finished_change;  // what the finish kept, for the checks during the countdown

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

// This run as a day of the labyrinth of the day.
day_ this_day(bool finished)
{
    day_ d;
    d.day = number;
    d.steps = steps;
    d.shortest = way;
    d.ms = play_ms;
    d.finished = finished;
    d.shown = way_shown;
    return d;
}

void add_line(const std::string& line)
{
    if (fin_lines < FIN_LINES) fin_line[fin_lines++] = line;
}

}  // namespace

void name_number(unsigned seed, bool of_the_day)
{
    finished_change = change_{};
    number = seed;
    daily = of_the_day;
    opened.clear();
    way_shown = false;
    times_shown = setting("times") != "hidden";
    layers_reset();
    key.assign(1, 'n');
    key += std::to_string(seed);
    sys::set_title("Qirn \xE2\x80\x94 labyrinth " + std::to_string(seed), seed, of_the_day);
    count_reset();
}

void name_file(const std::string& file)
{
    finished_change = change_{};
    number = -1;
    daily = false;
    opened = file;
    way_shown = false;
    times_shown = setting("times") != "hidden";
    layers_reset();
    key.assign(1, 'f');
    key += grid_hash();
    sys::set_title("Qirn \xE2\x80\x94 " + file_name(file));
    count_reset();
}

void toggle_times()
{
    times_shown = !times_shown;
    set_setting("times", times_shown ? "shown" : "hidden");
    sys::say(times_shown ? "Times shown." : "Times hidden.");
}

void day_started()
{
    if (!daily || way < 1) return;
    change_ change;
    change.has_day = true;
    change.day = this_day(false);
    store_ was, now;
    keep(change, was, now);
}

void finish_record()
{
    clock_pause();
    fin_lines = 0;
    const std::string time = times_shown ? " in " + clock_text(play_ms) : "";
    const std::string count = step_text(steps) + time;
    if (way >= 0)
        add_line(count + " - the shortest way is " + step_text(way));
    else
        add_line(count + " - no way leads from the start to F");

    // A run that was shown the way keeps no best and no streak; nor does one that cannot be.
    best_ now;
    now.steps = steps;
    now.ms = play_ms;
    const bool counts = !way_shown && possible(now, way < 0 ? 1 : way);
    change_ change;
    change.key = key;
    change.has_best = counts && !key.empty();
    change.best = now;
    const bool a_day = daily && way >= 1 && (counts || way_shown);
    change.has_day = a_day;
    change.day = this_day(true);
    store_ was, after;
    if (change.has_best || change.has_day) keep(change, was, after);
    finished_change = change;

    const auto before = was.bests.find(key);
    if (change.has_best && before != was.bests.end()) {
        const best_& b = after.bests[key];
        add_line("Your best: " + step_text(b.steps) + (times_shown ? ", " + clock_text(b.ms) : ""));
    }
    stats_ stats;
    if (a_day) {
        stats = day_stats(after, sys::unix_time());
        add_line(stats_line(stats));
    }
    if (way_shown) add_line("You were shown the way.");

    std::string share;
    if (daily) {
        share = "Qirn, labyrinth of " + day_text(number) + ": " + std::to_string(steps) + " steps (shortest " +
                std::to_string(way) + ")" + time + ", day streak " + std::to_string(stats.current);
    } else {
        share = "Qirn ";
        if (number >= 0)
            share += "labyrinth " + std::to_string(number);
        else
            share += file_name(opened);
        share += " \xE2\x80\x94 " + count;
        if (way >= 0) share += " (shortest " + std::to_string(way) + ")";
    }
    // The page shows the steps against the shortest way as a small table: one row a line, its
    // label and its count apart by a tab.
    std::vector<std::string> lines(fin_line, fin_line + fin_lines);
    if (a_day) {
        lines.push_back("Steps against the shortest way, days finished:");
        for (int b = 0; b < 4; b++)
            lines.push_back(std::string(BUCKET[b]) + "\t" + std::to_string(stats.buckets[b]));
    }
    sys::set_summary(lines, share);
}

void finish_recheck()
{
    // Where the store's lock does not keep other games out (a browser without locks shared by its
    // pages), another may have written the store from what it read before this finish was in it:
    // keeping the finish again writes it back, and writes nothing when it is there. Under a lock
    // that keeps them out, every write has read the others' first.
    if (!finished_change.has_best && !finished_change.has_day) return;
    if (sys::locks_exclude_others()) return;
    store_ was, now;
    keep(finished_change, was, now);
}
