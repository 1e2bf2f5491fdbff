#include "qirn.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const STORE_HEAD = "qirn bests 2";
const char* const STORE_HEAD_1 = "qirn bests 1";  // bests only; read and carried over
constexpr int ASIDE_MAX = 10;                     // bests.txt.bad, .bad.2 ... .bad.10
constexpr unsigned LOCK_WAIT_MS = 5000;

// What went wrong with the store, on standard error; the same trouble again is not said again.
void tell(const std::string& text)
{
    static std::string told;
    if (text == told) return;
    told = text;
    std::fprintf(stderr, "qirn: %s\n", text.c_str());
    std::fflush(stderr);
}

// The fields of a line, split at single blanks; empty fields make it no line of ours.
bool fields(const std::string& line, std::vector<std::string>& out)
{
    out.clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t blank = line.find(' ', at);
        out.push_back(line.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        if (out.back().empty()) return false;
        if (blank == std::string::npos) return true;
        at = blank + 1;
    }
}

bool labyrinth_key(const std::string& k)
{
    unsigned long long n = 0;
    if (k.size() >= 2 && k[0] == 'n') return whole(k.substr(1), n, 10) && n <= 4294967295ull;
    if (k.size() != 17 || k[0] != 'f') return false;
    for (std::size_t i = 1; i < k.size(); i++)
        if (!((k[i] >= '0' && k[i] <= '9') || (k[i] >= 'a' && k[i] <= 'f'))) return false;
    return true;
}

bool count_field(const std::string& text, long long& value, std::size_t digits)
{
    unsigned long long v = 0;
    if (!whole(text, v, digits)) return false;
    value = static_cast<long long>(v);
    return true;
}

// One line of the store into it; false for a line that is none of ours or holds impossible values.
bool parse_line(const std::string& line, bool days_too, store_& store)
{
    std::vector<std::string> f;
    if (!fields(line, f)) return false;
    long long s = 0, ms = 0, shortest = 0;
    if (f.size() == 3 && labyrinth_key(f[0])) {
        if (!count_field(f[1], s, 9) || !count_field(f[2], ms, 15)) return false;
        best_ b;
        b.steps = static_cast<int>(s);
        b.ms = ms;
        if (!possible(b, 1)) return false;
        merge_best(store, f[0], b);
        return true;
    }
    if (!days_too || f.size() != 6 || f[0].size() != 11 || f[0][0] != 'd') return false;
    day_ d;
    if (!day_value(f[0].substr(1), d.day)) return false;
    if (!count_field(f[1], s, 9) || !count_field(f[2], shortest, 9) || !count_field(f[3], ms, 15)) return false;
    if ((f[4] != "0" && f[4] != "1") || (f[5] != "0" && f[5] != "1")) return false;
    d.steps = static_cast<int>(s);
    d.shortest = static_cast<int>(shortest);
    d.ms = ms;
    d.finished = f[4] == "1";
    d.shown = f[5] == "1";
    if (d.shortest < 1 || (d.finished && !possible(best_{d.steps, d.ms}, d.shortest))) return false;
    merge_day(store, d);
    return true;
}

// The n-th place a bad store or its bad lines are set aside at, 1 ... ASIDE_MAX.
std::string aside_name(const std::string& file, int n)
{
    std::string name = file + ".bad";
    if (n > 1) {
        name += '.';
        name += std::to_string(n);
    }
    return name;
}

// The first of those places that holds nothing, or "" when all are taken.
std::string free_aside(const std::string& file)
{
    for (int n = 1; n <= ASIDE_MAX; n++)
        if (!sys::file_exists(aside_name(file, n))) return aside_name(file, n);
    return "";
}

// Reads the store under its lock. A store that cannot be read, or whose head is none of ours, is
// moved aside whole; bad lines of a good store are written aside and the good ones kept. Where
// every place aside is taken, bad lines stay in the store as they were (`kept_bad`); `text` is
// what was read. False when the store is there but can be neither read nor set aside: it is then
// never written over.
bool load(const std::string& file, store_& store, std::string& kept_bad, std::string& text)
{
    text.clear();
    if (!sys::file_exists(file)) return true;
    std::string bad;
    const bool read = read_file(file, text);
    if (read && parse_store(text, store, bad) && bad.empty()) return true;
    const std::string aside = free_aside(file);
    if (!read || bad == text) {
        // Nothing of it can be used: the whole file goes aside, bytes and all.
        store = store_{};
        if (!aside.empty() && sys::replace_file(file, aside)) {
            tell("the bests in " + file + " could not be read; they are kept as " + aside + " and new ones begin");
            return true;
        }
        tell("the bests in " + file + " could not be read nor set aside; no bests are kept");
        return false;
    }
    bool set_aside = false;
    if (!aside.empty()) {
        sys::File f = sys::open_file(aside, "wb");
        if (f) {
            set_aside = std::fwrite(bad.data(), 1, bad.size(), f.get()) == bad.size();
            set_aside = std::fclose(f.release()) == 0 && set_aside;
        }
    }
    if (set_aside) {
        tell("lines of " + file + " that could not be read are kept in " + aside);
    } else {
        kept_bad = bad;
        tell("lines of " + file + " could not be read and are left in it: no place beside it is free");
    }
    return true;
}

}  // namespace

bool possible(const best_& b, int shortest)
{
    // The clock starts with the first step: only a finish in one step takes no time.
    return b.steps >= 1 && b.steps >= shortest && (b.ms >= 1 || b.steps == 1);
}

void merge_best(store_& store, const std::string& key, const best_& now)
{
    const auto found = store.bests.find(key);
    if (found == store.bests.end()) {
        store.bests[key] = now;
        return;
    }
    if (now.steps < found->second.steps) found->second.steps = now.steps;
    if (now.ms < found->second.ms) found->second.ms = now.ms;
}

void merge_day(store_& store, const day_& now)
{
    const auto found = store.days.find(now.day);
    if (found == store.days.end()) {
        store.days[now.day] = now;
        return;
    }
    day_& was = found->second;
    // A finish that counts beats one after the way was shown, which beats a day only played; of
    // two that count, the fewer steps (then the shorter time) stay.
    const auto rank = [](const day_& d) { return d.finished ? (d.shown ? 1 : 2) : 0; };
    if (rank(now) > rank(was)) {
        was = now;
    } else if (rank(now) == 2 && rank(was) == 2) {
        if (now.steps < was.steps || (now.steps == was.steps && now.ms < was.ms)) was = now;
    } else if (rank(now) == rank(was) && rank(now) < 2) {
        const bool shown = was.shown || now.shown;
        was = now;
        was.shown = shown;
    }
}

bool parse_store(const std::string& text, store_& store, std::string& bad)
{
    bad.clear();
    std::size_t at = 0;
    bool head = true, days_too = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();  // a last line without its end
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // CR LF
        if (head) {
            head = false;
            days_too = line == STORE_HEAD;
            if (!days_too && line != STORE_HEAD_1) {
                bad = text;
                return false;
            }
            continue;
        }
        if (line.empty()) continue;
        if (!parse_line(line, days_too, store)) bad += line + "\n";
    }
    if (head) bad = text;
    return !head;
}

std::string store_text(const store_& store)
{
    std::string text = STORE_HEAD;
    text += '\n';
    const auto field = [&text](long long v) {
        text += ' ';
        text += std::to_string(v);
    };
    for (const auto& [k, b] : store.bests) {
        text += k;
        field(b.steps);
        field(b.ms);
        text += '\n';
    }
    for (const auto& [day, d] : store.days) {
        text += 'd';
        text += day_text(day);
        field(d.steps);
        field(d.shortest);
        field(d.ms);
        field(d.finished ? 1 : 0);
        field(d.shown ? 1 : 0);
        text += '\n';
    }
    return text;
}

std::string bests_file()
{
    const std::string data = sys::user_data_folder();
    if (data.empty()) return "";
    return data + SEPARATOR + "qirn" + SEPARATOR + "bests.txt";
}

bool keep(const change_& change, store_& was, store_& now)
{
    was = store_{};
    now = store_{};
    const auto merged = [&](store_& s) {
        if (change.has_best) merge_best(s, change.key, change.best);
        if (change.has_day) merge_day(s, change.day);
    };
    const std::string file = bests_file();
    bool kept = false;
    sys::FileLock lock;
    const own_file_ own = lock_own_file(file, LOCK_WAIT_MS, lock);
    if (own == own_file_::NO_DATA_FOLDER) {
        tell("there is no data folder for the bests (" + sys::user_data_folder() + "); none are kept");
    } else if (own == own_file_::NO_FOLDER) {
        tell("the folder " + own_folder(file) + " for the bests cannot be made; no bests are kept");
    } else if (own == own_file_::NOT_LOCKED) {
        tell("the bests in " + file + " cannot be locked (" + file + ".lock); no bests are kept");
    } else {
        // Read again under the lock: what another game wrote meanwhile is merged, never lost.
        std::string kept_bad, read;
        if (load(file, was, kept_bad, read)) {
            now = was;
            merged(now);
            // A store that already says all of it stays as it is.
            const std::string text = store_text(now) + kept_bad;
            kept = text == read;
            std::string why;
            if (!kept) kept = write_whole(file, text, &why);
            if (!kept)
                tell("the bests cannot be written to " + file + (why.empty() ? "" : " (" + why + ")") +
                     "; they are not kept");
        }
    }
    if (!kept) {
        now = was;
        merged(now);
    }
    return kept;
}

bool keep_best(const std::string& key, const best_& now, best_& before)
{
    if (key.empty()) return false;
    change_ change;
    change.key = key;
    change.has_best = true;
    change.best = now;
    store_ was, is;
    keep(change, was, is);
    const auto found = was.bests.find(key);
    if (found == was.bests.end()) return false;
    before = found->second;
    return true;
}
