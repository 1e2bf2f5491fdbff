// UTF-16 <-> UTF-8 conversion: full decoding of surrogate pairs, refusal of malformed input.
// Portable: built natively and for Windows.
#include "utf16.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Utf16Valid : public ::testing::TestWithParam<Case> {};

TEST_P(Utf16Valid, ConvertsBothWays)
{
    const Case& c = GetParam();
    EXPECT_EQ(plat::utf16_to_utf8(c.utf16), c.utf8);
    EXPECT_EQ(plat::utf8_to_utf16(c.utf8), c.utf16);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Valid,
    ::testing::Values(Case{"empty", u"", ""}, Case{"ascii_path", u"C:\\Games\\a b", "C:\\Games\\a b"},
                      Case{"embedded_zero", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
                      Case{"two_byte_edges", u"\u0080\u00E9\u07FF", "\xC2\x80\xC3\xA9\xDF\xBF"},
                      Case{"three_byte_edges", u"\u0800\u4E2D\uFFFD\uFFFF",
                           "\xE0\xA0\x80\xE4\xB8\xAD\xEF\xBF\xBD\xEF\xBF\xBF"},
                      Case{"surrogate_pair_emoji", u"\U0001F600", "\xF0\x9F\x98\x80"},
                      Case{"lowest_and_highest_supplementary", u"\U00010000\U0010FFFF",
                           "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
                      Case{"mixed_folder", u"D:\\\u00E9t\u00E9 \u6570\u636E \U0001F600\\x",
                           "D:\\\xC3\xA9t\xC3\xA9 \xE6\x95\xB0\xE6\x8D\xAE \xF0\x9F\x98\x80\\x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16Invalid, UnpairedSurrogatesHaveNoUtf8Form)
{
    const std::u16string cases[] = {
        std::u16string(1, u'\xD83D'),                           // high at the end
        std::u16string{u'\xD83D', u'a'},                        // high before a plain unit
        std::u16string{u'\xDE00', u'a'},                        // low alone
        std::u16string{u'\xDE00', u'\xD83D'},                   // reversed pair
        std::u16string{u'a', u'\xD800', u'\xD800', u'\xDC00'},  // two highs
    };
    for (const auto& text : cases)
        EXPECT_EQ(plat::utf16_to_utf8(text), std::nullopt) << text.size();
}

TEST(Utf8Invalid, MalformedSequencesAreRefused)
{
    const char* cases[] = {
        "\x80",                  // stray continuation
        "\xC3",                  // truncated two-byte
        "\xE4\xB8",              // truncated three-byte
        "\xE4\x41\x41",          // continuation missing
        "\xC0\x80",              // overlong zero
        "\xE0\x80\xAF",          // overlong slash
        "\xED\xA0\x80",          // encoded surrogate
        "\xF4\x90\x80\x80",      // above U+10FFFF
        "\xF8\x88\x80\x80\x80",  // five-byte form
        "ok\xFF",                // invalid byte after good text
    };
    for (const char* text : cases)
        EXPECT_EQ(plat::utf8_to_utf16(text), std::nullopt) << text;
}

}  // namespace
