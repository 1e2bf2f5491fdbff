// Reading the labyrinth file format: from bytes, with no file or screen access of its own, and
// from a file through the system facade alone, so that both can be checked and fuzzed alone.
//
// The file is whitespace-separated tokens. Each token must be at least 50 characters long and
// its first 50 characters must be cell codes ('0', '+', '*', 'F', 'S'); the rest of a token is
// not checked. The tokens joined in order give the grid, row by row, from their first 2500
// characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr int MMA_CELLS = 2500;

inline constexpr int MMA_OK = 0;         // cells holds the 2500 characters of the grid
inline constexpr int MMA_BAD_TOKEN = 1;  // a token is too short or holds a byte that is no cell code
inline constexpr int MMA_EMPTY = 2;      // no token at all
inline constexpr int MMA_OLD = 3;        // 25 valid lines: a labyrinth of the earlier 25-row version
inline constexpr int MMA_SHORT = 4;      // valid tokens, but fewer than 2500 characters
inline constexpr int MMA_UNREADABLE = 5; // the file cannot be read: the reason says why

// The largest file read: a labyrinth is 2650 bytes, so this holds thousands.
inline constexpr std::size_t MMA_FILE_LIMIT = std::size_t{16} << 20;

// Reads the whole file content. On MMA_OK, cells holds exactly 2500 characters; otherwise it is
// left empty.
int mma_read(std::string_view text, std::string& cells);

// Reads the file at `file` (a regular file of at most MMA_FILE_LIMIT bytes) and then its content
// as mma_read does. On MMA_UNREADABLE, `reason` says why in a few words: the system's, or ours
// for a folder, a pipe or device, and a file too large.
int mma_load(const std::string& file, std::string& cells, std::string& reason);
