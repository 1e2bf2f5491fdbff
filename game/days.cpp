/*
 * Converts between dates and day values, and sums up the daily games. A day value is the Unix time
 * of a UTC midnight, which is also the seed of that day's labyrinth. day_stats makes one pass over
 * the stored days for the streaks and the step buckets, and stats_line puts part of the result
 * into words.
 */
#include "qirn.h"

#include <cstdio>
#include <string>

namespace {

constexpr long long DAY = 86400;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back.
long long days_from_date(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void date_from_days(long long z, long long& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

std::string day_text(long long day)
{
    long long y = 0;
    unsigned m = 0, d = 0;
    // Rounds down for times before 1970 too: -1 gives day -1, which is 1969-12-31, where plain
    // division would give day 0.
    date_from_days(day >= 0 ? day / DAY : (day - DAY + 1) / DAY, y, m, d);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", y, m, d);
    return text;
}

bool day_value(const std::string& text, long long& day)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    unsigned long long y = 0, m = 0, d = 0;
    if (!whole(text.substr(0, 4), y, 4) || !whole(text.substr(5, 2), m, 2) || !whole(text.substr(8, 2), d, 2))
        return false;
    if (y < 1970 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const unsigned month_days[12] = {31, leap ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > month_days[m - 1]) return false;
    day = days_from_date(static_cast<long long>(y), static_cast<unsigned>(m), static_cast<unsigned>(d)) * DAY;
    // The last date accepted is 2106-02-07. A later one returns false with `day` already set.
    return day <= 4294967295ll;  // a labyrinth's number
}

bool counts(const day_& d) { return d.finished && !d.shown; }

stats_ day_stats(const store_& store, long long now)
{
    stats_ s;
    long long run = 0, last = 0;
    bool any = false;
    for (const auto& [day, d] : store.days) {  // in the order of the days
        s.played++;
        // A day that does not count is still in `played`, but leaves a gap in the run just as a
        // missing day does.
        if (!counts(d)) continue;
        s.finished++;
        run = any && day == last + DAY ? run + 1 : 1;
        last = day;
        any = true;
        if (run > s.longest) s.longest = static_cast<int>(run);
        // Steps against the shortest way, in whole numbers: within 10 % is steps <= 1.1 x shortest.
        const long long st = d.steps, sh = d.shortest;
        // With a shortest way of 200, 220 steps still fall in the second bucket, 250 in the third
        // and 251 in the last.
        if (st <= sh)
            s.buckets[0]++;
        else if (st * 100 <= sh * 110)
            s.buckets[1]++;
        else if (st * 100 <= sh * 125)
            s.buckets[2]++;
        else
            s.buckets[3]++;
    }
    // The run that ends at the last day finished goes on while that day is today or yesterday (or
    // later than today, when the clock was set back).
    const long long today_start = now - ((now % DAY) + DAY) % DAY;
    if (any && last >= today_start - DAY) s.current = static_cast<int>(run);
    return s;
}

std::string stats_line(const stats_& s)
{
    return "Day streak " + std::to_string(s.current) + " (longest " + std::to_string(s.longest) + "), " +
           std::to_string(s.finished) + " of " + std::to_string(s.played) + " days finished";
}
