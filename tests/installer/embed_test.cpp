// The embed tool: the generated headers hold exactly the file's bytes in both forms, and the
// tool fails loudly instead of writing a header for an input it cannot read.
#include "embed_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> to_vector(std::span<const unsigned char> s) { return {s.begin(), s.end()}; }

struct FormCase {
    const char* name;
    EmbeddedFixtures (*fixtures)();
};

class EmbedForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(EmbedForm, HoldsTheFileByteForByte)
{
    const auto expected = read_bytes(fs::path(QIRN_EMBED_FIXTURES) / "odd-name.v1.bin");
    // The fixture holds every byte value and the sequences a literal could misread.
    ASSERT_GE(expected.size(), 256u);
    const EmbeddedFixtures f = GetParam().fixtures();
    EXPECT_EQ(f.tricky_size, static_cast<long>(expected.size()));
    EXPECT_EQ(to_vector(f.tricky), expected);
}

TEST_P(EmbedForm, EmptyFileHasSizeZero)
{
    const EmbeddedFixtures f = GetParam().fixtures();
    EXPECT_EQ(f.empty_size, 0);
    EXPECT_TRUE(f.empty.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, EmbedForm,
                         ::testing::Values(FormCase{"string", &string_form_fixtures},
                                           FormCase{"plain", &plain_form_fixtures}),
                         [](const auto& info) { return std::string(info.param.name); });

int run_tool(const std::string& args)
{
    const std::string command = std::string("\"") + QIRN_EMBED_TOOL + "\" " + args + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct RefusalCase {
    const char* label;
    const char* relative;  // below the fixtures folder
};

class EmbedToolRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EmbedToolRefuses, FailsAndWritesNoHeader)
{
    const fs::path out = fs::path(QIRN_EMBED_SCRATCH) / (std::string(GetParam().label) + ".h");
    fs::create_directories(out.parent_path());
    fs::remove(out);
    EXPECT_NE(run_tool(std::string("\"") + QIRN_EMBED_FIXTURES + "\" \"" + GetParam().relative + "\" \"" +
                       out.string() + "\""),
              0);
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Inputs, EmbedToolRefuses,
                         ::testing::Values(RefusalCase{"missing_file", "no-such-file.bin"},
                                           // "1x.bin" would give an identifier starting with a digit.
                                           RefusalCase{"digit_identifier", "1x.bin"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EmbedTool, WrongArgumentCountIsAUsageError) { EXPECT_EQ(run_tool("only-one-argument"), 2); }

}  // namespace
