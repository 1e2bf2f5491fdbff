// The store of bests and days on the disk (its forms, damage set aside, the lock, what cannot be
// written), and the labyrinth of the day's streak and statistics at the finish.
#include "fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qirn_test {
namespace {

namespace fs = std::filesystem;

constexpr long long DAY = 86400;
constexpr long long D0 = 1765843200;  // 2025-12-16 00:00:00 UTC

// Every test's folder lies in one of this process's own, taken away at its end.
fs::path own_folder() { return fs::path(testing::TempDir()) / ("qirn-store-" + std::to_string(::getpid())); }
class RemovedAtTheEnd : public testing::Environment {
public:
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(own_folder(), ignored);
    }
};
testing::Environment* const removed_at_the_end = testing::AddGlobalTestEnvironment(new RemovedAtTheEnd);

fs::path fresh_data()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Of this process's own: other test runs on the machine may run these tests too.
    const fs::path dir = own_folder() / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    return dir;
}

fs::path store_file(const fs::path& data) { return data / "qirn" / "bests.txt"; }

void put(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

best_ best(int steps, long long ms)
{
    best_ b;
    b.steps = steps;
    b.ms = ms;
    return b;
}

// ---- the store's forms ------------------------------------------------------------------------

TEST(Store, FinishesOneAfterTheOtherKeepTheBetterOfEach)
{
    const fs::path file = store_file(fresh_data());
    EXPECT_EQ(bests_file(), file.string());
    best_ before;
    EXPECT_FALSE(keep_best("n7", best(120, 65000), before)) << "the first finish has no earlier best";
    EXPECT_EQ(slurp(file), "qirn bests 2\nn7 120 65000\n");
    EXPECT_TRUE(keep_best("n7", best(130, 61000), before));
    EXPECT_EQ(before.steps, 120);
    EXPECT_EQ(before.ms, 65000);
    EXPECT_TRUE(keep_best("n7", best(125, 70000), before));
    EXPECT_EQ(before.steps, 120);
    EXPECT_EQ(before.ms, 61000);
    EXPECT_FALSE(keep_best("fdeadbeefdeadbeef", best(9, 1000), before)) << "another labyrinth";
    EXPECT_EQ(slurp(file), "qirn bests 2\nfdeadbeefdeadbeef 9 1000\nn7 120 61000\n");
    EXPECT_FALSE(fs::exists(file.string() + ".new")) << "the temporary file is gone";
}

// Every form a store may be found in is read whole, and written back in the current form.
TEST(Store, ReadsTheOldFormLineEndsOfEveryKindAndMergesRepeats)
{
    const struct {
        const char* name;
        std::string text;
        std::string written;  // after one more finish of n9 in 50 steps and 9 s
    } cases[] = {
        {"the first form", "qirn bests 1\nn7 120 65000\n", "qirn bests 2\nn7 120 65000\nn9 50 9000\n"},
        {"CR LF", "qirn bests 2\r\nn7 120 65000\r\nd2025-12-16 130 98 70000 1 0\r\n",
         "qirn bests 2\nn7 120 65000\nn9 50 9000\nd2025-12-16 130 98 70000 1 0\n"},
        {"no end to the last line", "qirn bests 1\nn7 120 65000",
         "qirn bests 2\nn7 120 65000\nn9 50 9000\n"},
        {"a blank line", "qirn bests 2\n\nn7 120 65000\n\n", "qirn bests 2\nn7 120 65000\nn9 50 9000\n"},
        {"a labyrinth twice: the better of each", "qirn bests 2\nn9 60 8000\nn9 40 12000\n",
         "qirn bests 2\nn9 40 8000\n"},
        {"a day twice: the finish that counts",
         "qirn bests 2\nd2025-12-16 5 98 0 0 0\nd2025-12-16 130 98 70000 1 0\nd2025-12-16 99 98 60000 1 1\n",
         "qirn bests 2\nn9 50 9000\nd2025-12-16 130 98 70000 1 0\n"},
    };
    for (const auto& c : cases) {
        const fs::path file = store_file(fresh_data());
        put(file, c.text);
        testing::internal::CaptureStderr();
        best_ before;
        keep_best("n9", best(50, 9000), before);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(slurp(file), c.written) << c.name;
        EXPECT_FALSE(fs::exists(file.string() + ".bad")) << c.name;
    }
}

// A bad line is set aside and the good ones kept; a store of which nothing can be read goes aside
// whole. Each goes to the first free place of ten and never over an earlier one.
TEST(Store, DamageIsSetAsideAndTheGoodLinesKept)
{
    const struct {
        const char* name;
        std::string text;  // empty: the store is a folder, which cannot be read as a file
        std::string kept;  // the store after a finish of n9 in 50 steps and 9 s
        std::string aside;
    } cases[] = {
        {"a line cut short", "qirn bests 2\nn7 120\nn8 10 1000\n", "qirn bests 2\nn8 10 1000\nn9 50 9000\n",
         "n7 120\n"},
        {"a negative count and a word", "qirn bests 2\nn7 -1 65000\nn8 10 1000\nhello\n",
         "qirn bests 2\nn8 10 1000\nn9 50 9000\n", "n7 -1 65000\nhello\n"},
        {"impossible values: no time for many steps, fewer steps than the way",
         "qirn bests 2\nn7 12 0\nd2025-12-16 90 98 70000 1 0\nd2025-12-17 90 98 70000 0 0\n",
         "qirn bests 2\nn9 50 9000\nd2025-12-17 90 98 70000 0 0\n", "n7 12 0\nd2025-12-16 90 98 70000 1 0\n"},
        {"no date", "qirn bests 2\nd2025-02-30 130 98 70000 1 0\nd2025-12-16 130 98 70000 2 0\n",
         "qirn bests 2\nn9 50 9000\n", "d2025-02-30 130 98 70000 1 0\nd2025-12-16 130 98 70000 2 0\n"},
        {"days in the first form", "qirn bests 1\nn7 120 65000\nd2025-12-16 130 98 70000 1 0\n",
         "qirn bests 2\nn7 120 65000\nn9 50 9000\n", "d2025-12-16 130 98 70000 1 0\n"},
        {"a head of another kind", "qirn bests 3\nn7 120 65000\n", "qirn bests 2\nn9 50 9000\n",
         "qirn bests 3\nn7 120 65000\n"},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "qirn bests 2\nn9 50 9000\n",
         std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"an empty line only", "\n", "qirn bests 2\nn9 50 9000\n", "\n"},
        {"unreadable", "", "qirn bests 2\nn9 50 9000\n", ""},
    };
    for (const auto& c : cases) {
        for (int earlier : {0, 2}) {  // places already taken by earlier damage
            const fs::path file = store_file(fresh_data());
            const std::string where = std::string(c.name) + ", " + std::to_string(earlier) + " set aside before";
            if (c.text.empty())
                fs::create_directories(file / "inside");
            else
                put(file, c.text);
            const std::string places[4] = {file.string() + ".bad", file.string() + ".bad.2", file.string() + ".bad.3",
                                           file.string() + ".bad.4"};
            for (int k = 0; k < earlier; k++)
                put(places[k], "earlier damage " + std::to_string(k) + "\n");

            testing::internal::CaptureStderr();
            best_ before;
            keep_best("n9", best(50, 9000), before);
            keep_best("n9", best(50, 9000), before);  // nothing more is set aside or said
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(slurp(file), c.kept) << where;
            const fs::path aside = places[earlier];
            if (c.text.empty())
                EXPECT_TRUE(fs::is_directory(aside)) << where;
            else
                EXPECT_EQ(slurp(aside), c.aside) << where;
            for (int k = 0; k < earlier; k++)
                EXPECT_EQ(slurp(places[k]), "earlier damage " + std::to_string(k) + "\n") << where;
            EXPECT_FALSE(fs::exists(places[earlier + 1])) << where << ": set aside twice";
            EXPECT_NE(err.find(aside.string()), std::string::npos) << where << ": " << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << where << ": said more than once: " << err;
        }
    }
}

// With all ten places taken, a bad line stays in the store as it was: nothing is lost.
TEST(Store, WithEveryPlaceAsideTakenBadLinesStayInTheStore)
{
    const fs::path file = store_file(fresh_data());
    put(file, "qirn bests 2\nn7 120\nn8 10 1000\n");
    for (int n = 1; n <= 10; n++)
        put(file.string() + ".bad" + (n == 1 ? "" : "." + std::to_string(n)), "earlier\n");
    testing::internal::CaptureStderr();
    best_ before;
    keep_best("n9", best(50, 9000), before);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(file), "qirn bests 2\nn8 10 1000\nn9 50 9000\nn7 120\n");
    EXPECT_FALSE(fs::exists(file.string() + ".bad.11"));
    for (int n = 1; n <= 10; n++)
        EXPECT_EQ(slurp(file.string() + ".bad" + (n == 1 ? "" : "." + std::to_string(n))), "earlier\n") << n;
    EXPECT_NE(err.find("left in it"), std::string::npos) << err;
}

// A store that cannot be written keeps nothing and says so once on standard error, however many
// finishes follow; the count at the finish is still told.
TEST(Store, AStoreThatCannotBeWrittenIsToldOnce)
{
    const struct {
        const char* name;
        void (*prepare)(const fs::path& data);
        const char* said;
    } cases[] = {
        {"the data folder missing", [](const fs::path& data) { ::setenv("XDG_DATA_HOME", (data / "missing").c_str(), 1); },
         "no data folder"},
        {"qirn a file", [](const fs::path& data) { put(data / "qirn", "a file\n"); }, "cannot be made"},
        {"a data folder nobody can write to", [](const fs::path&) { ::setenv("XDG_DATA_HOME", "/proc/self", 1); },
         "cannot be made"},
        {"the lock a folder", [](const fs::path& data) { fs::create_directories(data / "qirn" / "bests.txt.lock"); },
         "cannot be locked"},
        {"the new file a folder", [](const fs::path& data) { fs::create_directories(data / "qirn" / "bests.txt.new"); },
         "cannot be written"},
    };
    for (const auto& c : cases) {
        const fs::path data = fresh_data();
        c.prepare(data);
        testing::internal::CaptureStderr();
        best_ before;
        EXPECT_FALSE(keep_best("n7", best(120, 65000), before)) << c.name;
        EXPECT_FALSE(keep_best("n7", best(110, 60000), before)) << c.name << ": kept after all";
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": not said once: " << err;
        EXPECT_FALSE(fs::exists(data / "qirn" / "bests.txt")) << c.name;
        EXPECT_FALSE(fs::exists(data / "missing")) << c.name << ": the user's data folder is not made";
    }
}

// The lock holds between processes: while a child holds it, no other gets it; once the child
// has ended (without letting it go itself), it is free again.
TEST(Store, TheLockHoldsBetweenProcesses)
{
    const fs::path data = fresh_data();
    const std::string lock_path = (data / "bests.txt.lock").string();
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sys::FileLock lock = sys::lock_file(lock_path, 1000);
        const char held = lock ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        char c;
        (void)!::read(go[0], &c, 1);
        ::_exit(0);  // ends holding it
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    EXPECT_FALSE(sys::lock_file(lock_path, 100)) << "had while another process holds it";
    (void)!::write(go[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(sys::lock_file(lock_path, 1000)) << "not free once its holder has ended";
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}

// ---- the labyrinth of the day ---------------------------------------------------------------------

// Plays the labyrinth of the day at calendar time `at` on a short corridor (shortest way 3):
// `steps` steps, 12 s of play each, shown the way or not, finished or not.
struct Finish {
    std::vector<std::string> lines;
    std::string share;
};

Finish play_daily(long long at, int steps = 3, bool shown = false, bool finish = true)
{
    headless::Script script;
    script.unix_time = at;
    headless::install(std::move(script));
    std::memset(arr, '*', sizeof arr);
    std::memcpy(arr[0], "0++F", 4);
    role.x = role.y = 0;
    name_number(today(), true);
    way_shown = shown;
    for (int k = 0; k < steps; k++) {
        count_step();
        sys::sleep_ms(12000);
    }
    if (!finish) return {};
    finish_record();
    return {std::vector<std::string>(fin_line, fin_line + fin_lines), headless::summary_share()};
}

TEST(Daily, TheStreakCountsConsecutiveUtcDaysFinished)
{
    struct Play {
        long long at;
        bool shown = false;
        bool finish = true;
    };
    const struct {
        const char* name;
        std::vector<Play> plays;
        const char* tz;
        const char* line;  // at the last finish
        int streak;        // in its share text
    } cases[] = {
        {"one day", {{D0 + 3600}}, nullptr, "Day streak 1 (longest 1), 1 of 1 days finished", 1},
        {"consecutive", {{D0 + 3600}, {D0 + DAY + 80000}, {D0 + 2 * DAY + 10}}, nullptr,
         "Day streak 3 (longest 3), 3 of 3 days finished", 3},
        {"a gap", {{D0}, {D0 + DAY}, {D0 + 3 * DAY}}, nullptr, "Day streak 1 (longest 2), 3 of 3 days finished", 1},
        {"two in one day", {{D0 + 600}, {D0 + 80000}, {D0 + DAY + 600}, {D0 + DAY + 700}}, nullptr,
         "Day streak 2 (longest 2), 2 of 2 days finished", 2},
        {"a clock set back a day", {{D0}, {D0 + DAY}, {D0 + 2 * DAY}, {D0 + DAY + 5}}, nullptr,
         "Day streak 3 (longest 3), 3 of 3 days finished", 3},
        {"a clock set back before all", {{D0 + 5 * DAY}, {D0 + 6 * DAY}, {D0}}, nullptr,
         "Day streak 2 (longest 2), 3 of 3 days finished", 2},
        {"a day played, not finished", {{D0, false, false}, {D0 + DAY}}, nullptr,
         "Day streak 1 (longest 1), 1 of 2 days finished", 1},
        {"shown the way: the day does not count", {{D0}, {D0 + DAY, true}}, nullptr,
         "Day streak 1 (longest 1), 1 of 2 days finished", 1},
        {"shown the way, then the next day", {{D0}, {D0 + DAY, true}, {D0 + 2 * DAY}}, nullptr,
         "Day streak 1 (longest 1), 2 of 3 days finished", 1},
        // Around midnight UTC in time zones far from it: still two UTC days one after the other.
        {"UTC+14", {{D0 + DAY - 60}, {D0 + DAY + 60}}, "Pacific/Kiritimati",
         "Day streak 2 (longest 2), 2 of 2 days finished", 2},
        {"UTC-11", {{D0 + DAY - 60}, {D0 + DAY + 60}}, "Pacific/Pago_Pago",
         "Day streak 2 (longest 2), 2 of 2 days finished", 2},
    };
    const char* tz_before = std::getenv("TZ");
    for (const auto& c : cases) {
        fresh_data();
        if (c.tz) ::setenv("TZ", c.tz, 1);
        Finish last;
        for (const Play& p : c.plays)
            last = play_daily(p.at, 3, p.shown, p.finish);
        if (tz_before) ::setenv("TZ", tz_before, 1); else ::unsetenv("TZ");
        ASSERT_GE(last.lines.size(), 2u) << c.name;
        EXPECT_NE(std::find(last.lines.begin(), last.lines.end(), c.line), last.lines.end())
            << c.name << ": " << last.lines[1];
        const std::string streak = ", day streak " + std::to_string(c.streak);
        EXPECT_EQ(last.share.substr(last.share.size() - streak.size()), streak) << c.name << ": " << last.share;
    }
}

// The share text gives nothing of the labyrinth away, and only says the time when times are shown;
// the finish of a run that was shown the way says so and keeps no best.
TEST(Daily, TheShareTextAndTheFinishLines)
{
    fresh_data();
    Finish f = play_daily(D0 + 2 * DAY + 4000, 5);
    EXPECT_EQ(f.share, "Qirn, labyrinth of 2025-12-18: 5 steps (shortest 3) in 1:00, day streak 1");
    EXPECT_EQ(f.lines[0], "5 steps in 1:00 - the shortest way is 3 steps");
    ASSERT_EQ(f.lines.size(), 2u);

    f = play_daily(D0 + 2 * DAY + 5000, 3);
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.lines[1], "Your best: 3 steps, 0:36");

    set_setting("times", "hidden");  // as K leaves it
    f = play_daily(D0 + 2 * DAY + 6000, 4);
    set_setting("times", "shown");
    EXPECT_EQ(f.share, "Qirn, labyrinth of 2025-12-18: 4 steps (shortest 3), day streak 1");
    EXPECT_EQ(f.lines[0], "4 steps - the shortest way is 3 steps");
    EXPECT_EQ(f.lines[1], "Your best: 3 steps");

    f = play_daily(D0 + 3 * DAY + 6000, 3, true);
    EXPECT_EQ(f.lines.back(), "You were shown the way.");
    for (const std::string& line : f.lines)
        EXPECT_EQ(line.find("Your best"), std::string::npos) << line;
    EXPECT_EQ(f.share, "Qirn, labyrinth of 2025-12-19: 3 steps (shortest 3) in 0:36, day streak 1");
    // The day is kept as shown; the labyrinth's best is not kept at all.
    EXPECT_EQ(slurp(bests_file()),
              "qirn bests 2\nn1766016000 3 36000\nd2025-12-18 3 3 36000 1 0\nd2025-12-19 3 3 36000 1 1\n");
}

// Two pages of one browser share a storage that no lock guards: one may write the store from what
// it read before the other's finish was in it. The countdown keeps the finish again; where it is
// there, nothing is written.
TEST(Daily, AFinishWrittenOverByAnotherGameIsKeptAgainDuringTheCountdown)
{
    const fs::path file = store_file(fresh_data());
    play_daily(D0, 3);
    // Where the lock keeps every other game out, none can have written over it: nothing to do.
    put(file, "qirn bests 2\nn5 10 1000\n");
    finish_recheck();
    EXPECT_EQ(slurp(file), "qirn bests 2\nn5 10 1000\n");
    // A browser without locks shared by its pages.
    headless::set_locks_exclude_others(false);
    finish_recheck();
    const std::string both = "qirn bests 2\nn1765843200 3 36000\nn5 10 1000\nd2025-12-16 3 3 36000 1 0\n";
    EXPECT_EQ(slurp(file), both);
    const auto written = fs::last_write_time(file);
    fs::last_write_time(file, written - std::chrono::hours(1));
    finish_recheck();
    EXPECT_EQ(slurp(file), both);
    EXPECT_EQ(fs::last_write_time(file), written - std::chrono::hours(1)) << "written again with nothing new";
    headless::set_locks_exclude_others(true);
}

// Steps against the shortest way in four buckets, at their edges; the page gets them as rows.
TEST(Daily, StepsAgainstTheShortestWayInFourBuckets)
{
    const struct {
        int steps, shortest, bucket;
    } cases[] = {
        {98, 98, 0}, {99, 98, 1}, {107, 98, 1}, {108, 98, 2}, {122, 98, 2}, {123, 98, 3}, {500, 98, 3},
        {10, 10, 0}, {11, 10, 1}, {12, 10, 2}, {13, 10, 3},
    };
    for (const auto& c : cases) {
        store_ s;
        day_ d;
        d.day = D0;
        d.steps = c.steps;
        d.shortest = c.shortest;
        d.ms = 1000;
        d.finished = true;
        s.days[d.day] = d;
        const stats_ st = day_stats(s, D0);
        for (int b = 0; b < 4; b++)
            EXPECT_EQ(st.buckets[b], b == c.bucket ? 1 : 0) << c.steps << " of " << c.shortest << ", bucket " << b;
    }
    fresh_data();
    play_daily(D0, 3);
    play_daily(D0 + DAY, 4);
    const auto& lines = headless::summary_lines();
    const std::vector<std::string> table(lines.end() - 4, lines.end());
    EXPECT_EQ(table, (std::vector<std::string>{"shortest\t1", "within 10 %\t0", "within 25 %\t0", "more\t1"}));
}

TEST(Daily, DaysAsDatesAndBack)
{
    const struct {
        long long day;
        const char* text;
    } cases[] = {
        {0, "1970-01-01"}, {D0, "2025-12-16"}, {951782400, "2000-02-29"}, {4107542400, "2100-03-01"},
        {4294944000, "2106-02-07"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(day_text(c.day), c.text);
        long long back = -1;
        EXPECT_TRUE(day_value(c.text, back)) << c.text;
        EXPECT_EQ(back, c.day) << c.text;
    }
    for (const char* bad : {"2025-02-29", "2100-02-29", "2025-13-01", "2025-00-10", "1969-12-31", "2025-1-01",
                            "2025/01/01", "2107-01-01", "+025-01-01"}) {
        long long day = 0;
        EXPECT_FALSE(day_value(bad, day)) << bad;
    }
}

}  // namespace
}  // namespace qirn_test
