/*
 * Resolves paths as text alone, and turns a byte vector into a C stream by giving fopencookie four
 * callbacks. The cookie is a heap object holding the bytes and one position that reads and writes
 * share. The stream owns it until memory_close frees it, and only then do written bytes reach the
 * closed callback.
 */
#include "memory_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/types.h>

namespace plat::web {

std::string resolve_path(std::string_view folder, std::string_view path)
{
    std::vector<std::string_view> steps;
    auto walk = [&steps](std::string_view p) {
        while (!p.empty()) {
            const std::size_t slash = p.find('/');
            const std::string_view step = p.substr(0, slash);
            p = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
            if (step.empty() || step == ".") continue;
            if (step == "..") {
                if (!steps.empty()) steps.pop_back();
                continue;
            }
            steps.push_back(step);
        }
    };
    // Folder "/a/b" with path "../c" walks to a, b, drops b, adds c: "/a/c".
    if (!path.starts_with('/')) walk(folder);
    walk(path);
    std::string resolved;
    for (const std::string_view step : steps) {
        resolved += '/';
        resolved += step;
    }
    return resolved.empty() ? "/" : resolved;
}

namespace {

struct MemoryFile {
    std::vector<char> bytes;
    std::size_t at = 0;
    bool writes = false;
    bool appends = false;  // every write goes to the end, wherever the stream was moved
    MemoryFileClosed closed;
};

ssize_t memory_read(void* cookie, char* out, size_t size)
{
    auto& f = *static_cast<MemoryFile*>(cookie);
    // At or past the end this gives 0, which stdio takes as end of file.
    const std::size_t n = f.at < f.bytes.size() ? std::min(size, f.bytes.size() - f.at) : 0;
    std::memcpy(out, f.bytes.data() + f.at, n);
    f.at += n;
    return static_cast<ssize_t>(n);
}

ssize_t memory_write(void* cookie, const char* data, size_t size)
{
    auto& f = *static_cast<MemoryFile*>(cookie);
    if (f.appends) f.at = f.bytes.size();
    // A write after a seek past the end fills the gap with zeros: 3 bytes, position 5 and size 2
    // make 7.
    if (f.bytes.size() < f.at + size) f.bytes.resize(f.at + size);
    std::memcpy(f.bytes.data() + f.at, data, size);
    f.at += size;
    return static_cast<ssize_t>(size);
}

int memory_seek(void* cookie, off64_t* offset, int whence)
{
    auto& f = *static_cast<MemoryFile*>(cookie);
    const off64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<off64_t>(f.at)
                         : whence == SEEK_END ? static_cast<off64_t>(f.bytes.size())
                                              : -1;
    // An unknown whence has base -1 and fails like a position before the start; one past the end
    // is allowed.
    if (base < 0 || base + *offset < 0) return -1;
    f.at = static_cast<std::size_t>(base + *offset);
    *offset = static_cast<off64_t>(f.at);
    return 0;
}

int memory_close(void* cookie)
{
    std::unique_ptr<MemoryFile> f(static_cast<MemoryFile*>(cookie));
    // What counts is that the mode can write, not that anything was written: "r+" closed untouched
    // still hands its bytes over.
    if (!f->writes || !f->closed) return 0;
    // EOF makes fclose fail, which is how the caller learns that storing was refused.
    return f->closed(std::move(f->bytes)) ? 0 : EOF;
}

}  // namespace

std::FILE* open_memory_file(std::vector<char> bytes, const char* mode, MemoryFileClosed closed)
{
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return nullptr;
    auto f = std::make_unique<MemoryFile>();
    f->writes = mode[0] != 'r' || std::strchr(mode, '+');
    f->closed = std::move(closed);
    if (mode[0] != 'w') f->bytes = std::move(bytes);
    f->appends = mode[0] == 'a';
    if (f->appends) f->at = f->bytes.size();
    std::FILE* stream = ::fopencookie(f.get(), mode, {memory_read, memory_write, memory_seek, memory_close});
    // From here memory_close frees the object; had opening failed, f still would.
    if (stream) f.release();
    return stream;
}

}  // namespace plat::web
