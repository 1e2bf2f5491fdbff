/*
 * Puts the player's surroundings into sentences and hands them to sys::say. Position and grid are
 * read from role and arr at each call, with role.x as the row and role.y as the column, counted
 * from 0 but spoken from 1. Lines of screen text take the same way out, joined into one message.
 */
#include "qirn.h"

#include <cstdlib>
#include <string>

namespace {

// The range tests come first, so a neighbour beyond the edge counts as closed and arr is not read
// outside the grid.
bool open_at(int i, int j) { return i >= 0 && i < QIRN_SIZE && j >= 0 && j < QIRN_SIZE && arr[i][j] != '*'; }

// "3 rows down", "1 column left"; "" for none.
std::string how_far(int n, const char* one, const char* many, const char* less, const char* more)
{
    if (n == 0) return "";
    return std::to_string(std::abs(n)) + " " + (std::abs(n) == 1 ? one : many) + " " + (n < 0 ? less : more);
}

}  // namespace

std::string where_text()
{
    const struct {
        int dx, dy;
        const char* name;
    } ways[4] = {{-1, 0, "up"}, {1, 0, "down"}, {0, -1, "left"}, {0, 1, "right"}};
    std::string open;
    int count = 0;
    for (const auto& w : ways) {
        if (!open_at(role.x + w.dx, role.y + w.dy)) continue;
        open += count++ ? ", " : "";
        open += w.name;
    }
    std::string text = "Row " + std::to_string(role.x + 1) + ", column " + std::to_string(role.y + 1) +
                       ". Open: " + (count ? open : "none") + ".";
    if (count == 1) text += " Dead end.";
    if (count >= 3) text += " Junction.";
    return text;
}

std::string finish_text()
{
    // The nearest 'F', counted in rows and columns.
    int best = -1, fx = 0, fy = 0;
    for (int i = 0; i < QIRN_SIZE; i++)
        for (int j = 0; j < QIRN_SIZE; j++) {
            if (arr[i][j] != 'F') continue;
            const int d = std::abs(i - role.x) + std::abs(j - role.y);
            // A tie keeps the 'F' met first in row order; best stays -1 until one is found.
            if (best < 0 || d < best) {
                best = d;
                fx = i;
                fy = j;
            }
        }
    if (best < 0) return "There is no finish.";
    if (best == 0) return "The finish is here.";
    // With role at 2, 5 and 'F' at 4, 4 the differences are 2 and -1: "2 rows down and 1 column
    // left".
    const std::string rows = how_far(fx - role.x, "row", "rows", "up", "down");
    const std::string columns = how_far(fy - role.y, "column", "columns", "left", "right");
    return "The finish is " + rows + (rows.empty() || columns.empty() ? "" : " and ") + columns + ".";
}

void say_where(bool with_finish)
{
    sys::say(with_finish ? where_text() + " " + finish_text() : where_text());
}

void say_lines(const char* const* lines, int count)
{
    std::string text;
    for (int i = 0; i < count; i++) {
        std::string line = lines[i];
        // Lines drawn indented are said without their blanks.
        line.erase(0, line.find_first_not_of(' '));
        // In a line of blanks alone the search gives npos, so the erase empties it.
        if (line.empty()) continue;
        // A heading is said as a sentence of its own.
        const char last = line.back();
        if (last != '.' && last != '!' && last != '?') line += '.';
        text += text.empty() ? "" : " ";
        text += line;
    }
    sys::say(text);
}
