// The page's files as the program sees them: paths resolved against a working folder, and
// streams over bytes held in memory. The page keeps the files themselves (glue.js); a stream
// reads a copy of a file's bytes, and hands what was written over when it is closed.
//
// Owned by: platform (web backend). Plain C++ without the browser, so that it is tested natively.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::web {

// `path` as an absolute path without "." or ".." steps nor doubled slashes: a relative path is
// taken from `folder` (itself absolute). ".." above the root stays at the root.
std::string resolve_path(std::string_view folder, std::string_view path);

// Called with all the stream's bytes when a stream that writes is closed; false fails the close.
using MemoryFileClosed = std::function<bool(std::vector<char>&& bytes)>;

// A stream over `bytes` with an fopen `mode`: "r" reads them, "w" starts empty, "a" writes after
// them, "+" both reads and writes. A stream that can write hands its bytes to `closed` when it is
// closed. nullptr for a mode that is none of these.
std::FILE* open_memory_file(std::vector<char> bytes, const char* mode, MemoryFileClosed closed);

}  // namespace plat::web
