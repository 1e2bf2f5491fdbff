/*
 * Splits a labyrinth's text at blanks, checks the start of each token and joins the tokens into
 * one run of cells, which the caller gets only when it is long enough. Loading from a file reads
 * the bytes through the system layer and hands them to the same parser, so both ways share one set
 * of result codes.
 */
#include "mma.h"

#include "system.h"

namespace {

// The separators of formatted stream input in the C locale.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_code(char c) { return c == '0' || c == '+' || c == '*' || c == 'F' || c == 'S'; }

constexpr std::size_t TOKEN_CHECKED = 50;
constexpr int OLD_VERSION_LINES = 25;

}  // namespace

int mma_read(std::string_view text, std::string& cells)
{
    cells.clear();
    std::string joined;
    int tokens = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i]))
            ++i;
        if (i == text.size()) break;
        std::size_t end = i;
        while (end < text.size() && !is_blank(text[end]))
            ++end;
        std::string_view token = text.substr(i, end - i);
        // Tokens after the 2500th character are still checked, so a bad one at the end refuses the
        // whole text.
        if (token.size() < TOKEN_CHECKED) return MMA_BAD_TOKEN;
        for (std::size_t k = 0; k < TOKEN_CHECKED; ++k) {
            if (!is_code(token[k])) return MMA_BAD_TOKEN;
        }
        // Only the first 2500 characters are ever used; the rest need not be kept.
        if (joined.size() < MMA_CELLS) {
            // The whole token is joined, not just its checked part: 25 tokens of 100 characters
            // fill the grid.
            joined.append(token.substr(0, MMA_CELLS - joined.size()));
        }
        ++tokens;
        i = end;
    }
    if (tokens == 0) return MMA_EMPTY;
    if (joined.size() < MMA_CELLS) {
        // 25 tokens of 50 characters make 1250 and count as the old version; 49 of them make 2450
        // and are merely short.
        return tokens == OLD_VERSION_LINES ? MMA_OLD : MMA_SHORT;
    }
    cells = std::move(joined);
    return MMA_OK;
}

int mma_load(const std::string& file, std::string& cells, std::string& reason)
{
    cells.clear();
    reason.clear();
    sys::FileContent content = sys::read_regular_file(file, MMA_FILE_LIMIT);
    switch (content.status) {
    // The parser's code is returned as it is and `reason` stays empty; the other cases fall
    // through to MMA_UNREADABLE.
    case sys::FileContent::Status::read: return mma_read(content.bytes, cells);
    case sys::FileContent::Status::folder: reason = "a folder, not a file"; break;
    case sys::FileContent::Status::not_regular: reason = "not a regular file (a device or a pipe)"; break;
    case sys::FileContent::Status::too_large: reason = "larger than 16 MiB, more than a labyrinth file can be"; break;
    case sys::FileContent::Status::failed: reason = content.reason; break;
    }
    return MMA_UNREADABLE;
}
