// The page's files as the program sees them (web backend), tested natively: path resolution and
// streams over bytes in memory.
#include "memory_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using plat::web::open_memory_file;
using plat::web::resolve_path;

std::vector<char> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ResolvePath, AbsoluteWithoutDotsOrDoubledSlashes)
{
    struct Case {
        const char* folder;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/qirn", "other_image/bg.png", "/qirn/other_image/bg.png"},
        {"/qirn", "about", "/qirn/about"},
        {"/qirn", "/open/a.mma", "/open/a.mma"},
        {"/qirn", "../dropped/x.mma", "/dropped/x.mma"},
        {"/a/b", "./c//d/../e", "/a/b/c/e"},
        {"/", "../../x", "/x"},
        {"/qirn", "", "/qirn"},
        {"/qirn", "/", "/"},
        {"/qirn", "..", "/"},
        {"/qirn", "name with spaces/ü.mma", "/qirn/name with spaces/ü.mma"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_path(c.folder, c.path), c.expected) << c.folder << " + " << c.path;
}

// A stream over "0123456789" in `mode`; `use` works on it; the bytes handed over at the close
// (nullopt when none were) and what fclose returned.
struct Closed {
    std::optional<std::string> handed;
    int result = 0;
};

template <class Use>
Closed with_stream(const char* mode, Use use, bool accept = true)
{
    Closed closed;
    std::FILE* f = open_memory_file(bytes_of("0123456789"), mode, [&](std::vector<char>&& b) {
        closed.handed = std::string(b.begin(), b.end());
        return accept;
    });
    EXPECT_NE(f, nullptr) << mode;
    if (!f) return closed;
    use(f);
    closed.result = std::fclose(f);
    return closed;
}

TEST(MemoryFile, ReadsWholeWithItsSizeAndNeverHandsBytesOver)
{
    const Closed closed = with_stream("rb", [](std::FILE* f) {
        ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
        EXPECT_EQ(std::ftell(f), 10);
        std::rewind(f);
        char buffer[16] = {};
        EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 10u);
        EXPECT_EQ(std::string(buffer, 10), "0123456789");
        EXPECT_TRUE(std::feof(f));
        EXPECT_EQ(std::fwrite("x", 1, 1, f), 0u);  // read-only
        std::fseek(f, 7, SEEK_SET);
        EXPECT_EQ(std::fgetc(f), '7');
    });
    EXPECT_FALSE(closed.handed);
    EXPECT_EQ(closed.result, 0);
}

TEST(MemoryFile, WritingModesHandOverTheirBytesAtTheClose)
{
    struct Case {
        const char* mode;
        const char* expected;
    };
    // Each writes "ab" at the start, then "Z" at the end.
    const Case cases[] = {
        {"wb", "abZ"},            // starts empty
        {"ab", "0123456789abZ"},  // always at the end, even after moving to the start
        {"r+b", "ab23456789Z"},   // over the old bytes
        {"w+", "abZ"},            // starts empty, reads too
        {"a+", "0123456789abZ"},  // always at the end, reads too
    };
    for (const Case& c : cases) {
        const Closed closed = with_stream(c.mode, [](std::FILE* f) {
            std::rewind(f);
            EXPECT_EQ(std::fwrite("ab", 1, 2, f), 2u);
            std::fseek(f, 0, SEEK_END);
            EXPECT_EQ(std::fputc('Z', f), 'Z');
        });
        EXPECT_EQ(closed.handed, c.expected) << c.mode;
        EXPECT_EQ(closed.result, 0) << c.mode;
    }
}

TEST(MemoryFile, ReadsBackWhatItWroteInPlusModes)
{
    const Closed closed = with_stream("r+", [](std::FILE* f) {
        std::fseek(f, 4, SEEK_SET);
        std::fputs("xy", f);
        std::fflush(f);
        std::fseek(f, 2, SEEK_SET);
        char buffer[5] = {};
        EXPECT_EQ(std::fread(buffer, 1, 4, f), 4u);
        EXPECT_EQ(std::string(buffer), "23xy");
    });
    EXPECT_EQ(closed.handed, "0123xy6789");
}

TEST(MemoryFile, RefusedHandOverFailsTheCloseAndBadModesOpenNothing)
{
    const auto write_data = [](std::FILE* f) { std::fputs("data", f); };
    const Closed refused = with_stream("wb", write_data, false);
    EXPECT_EQ(refused.handed, "data");
    EXPECT_EQ(refused.result, EOF);

    for (const char* mode : {"", "x", "+r"})
        EXPECT_EQ(open_memory_file({}, mode, {}), nullptr) << mode;
    EXPECT_EQ(open_memory_file({}, nullptr, {}), nullptr);
}

TEST(MemoryFile, SeeksBeforeTheStartAreRefused)
{
    with_stream("rb", [](std::FILE* f) {
        EXPECT_NE(std::fseek(f, -1, SEEK_SET), 0);
        EXPECT_NE(std::fseek(f, -11, SEEK_END), 0);
        EXPECT_EQ(std::fseek(f, -3, SEEK_END), 0);
        EXPECT_EQ(std::fgetc(f), '7');
    });
}

}  // namespace
