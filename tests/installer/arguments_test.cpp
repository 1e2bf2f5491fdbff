// The installer's command line: none for the dialog, "/S /D=<folder>" for an unattended install,
// anything else refused.
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installer::folder_and_parents;
using installer::parse_command_line;
using Mode = installer::SetupRequest::Mode;

// One row pairs a whole command line with the mode and folder that parsing it must give. Rows
// expecting bad_argument leave the folder empty, so they also check that a refused line hands no
// folder on.
struct LineCase {
    // Becomes the last part of the test's name through the lambda that closes the table.
    // GoogleTest accepts letters, digits and underscores there and wants each name once per table,
    // hence "end_blanks_dropped" and not a phrase with blanks.
    const char* label;
    std::string line;  // the whole command line, the program first
    Mode mode;
    // The folder after tidying, not as typed: "C:/Games/x/" is expected back as "C:\Games\x".
    // Empty for the dialog as well as for refusals.
    std::string folder;
};

// Holds no state; it ties the test body below to rows of type LineCase.
class CommandLine : public ::testing::TestWithParam<LineCase> {};

// Runs once per row. Both checks are EXPECT, so a wrong mode doesn't hide a wrong folder, and the
// command line is printed on failure because the test's name carries just the label.
TEST_P(CommandLine, GivesTheRequest)
{
    const LineCase& c = GetParam();
    const installer::SetupRequest request = parse_command_line(c.line);
    EXPECT_EQ(request.mode, c.mode) << c.line;
    EXPECT_EQ(request.folder, c.folder) << c.line;
}

// The bytes c3 a9 are one e-acute, so the "specials" row shows that text outside ASCII passes
// through the parser byte for byte.
const std::string cafe = "Caf\xc3\xa9";  // UTF-8

// Near pairs of rows mark the limits. "/S" may touch the program's closing quote, yet "/S/D=" is
// refused. A separator at the end is dropped, but "C:\" keeps its own, since "C:" alone means the
// current folder of that drive. Two separators at the end of a root shrink to one ("d:\\" gives
// "d:\"), while two inside a path are refused as an empty part. The control-character row splits
// its literal because "\x01b" would be read as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLine,
    ::testing::Values(
        // Without arguments: the dialog.
        LineCase{"nothing", "qirn-setup.exe", Mode::dialog, ""},
        LineCase{"quoted_program", "\"C:\\My Downloads\\qirn setup.exe\"", Mode::dialog, ""},
        LineCase{"trailing_blanks", "\"C:\\dl\\qirn-setup.exe\"  \t ", Mode::dialog, ""},
        // The folder: everything after "/D=", blanks and all, up to the end of the line.
        LineCase{"plain", "qirn-setup.exe /S /D=C:\\Games", Mode::unattended, "C:\\Games"},
        LineCase{"specials", "\"C:\\My Downloads\\qirn setup.exe\" /S /D=C:\\My Games & 100% " + cafe,
                 Mode::unattended, "C:\\My Games & 100% " + cafe},
        LineCase{"inner_blanks_kept", "qirn-setup.exe /S /D=C:\\a  b\\c   d", Mode::unattended,
                 "C:\\a  b\\c   d"},
        LineCase{"end_blanks_dropped", "qirn-setup.exe /S /D=C:\\Games \t ", Mode::unattended, "C:\\Games"},
        LineCase{"switch_text_in_folder", "qirn-setup.exe /S /D=C:\\x -S/D=y", Mode::unattended,
                 "C:\\x -S\\D=y"},
        LineCase{"lower_case", "qirn-setup.exe /s /d=C:\\Games", Mode::unattended, "C:\\Games"},
        LineCase{"tabs_and_repeats", "qirn-setup.exe\t/S  /S\t/D=C:\\Games", Mode::unattended, "C:\\Games"},
        LineCase{"quoted_program_then_switch", "\"qirn-setup.exe\"/S /D=C:\\Games", Mode::unattended,
                 "C:\\Games"},
        LineCase{"drive_root", "qirn-setup.exe /S /D=C:\\", Mode::unattended, "C:\\"},
        LineCase{"drive_root_doubled", "qirn-setup.exe /S /D=d:\\\\", Mode::unattended, "d:\\"},
        LineCase{"end_separator_dropped", "qirn-setup.exe /S /D=C:\\Games\\", Mode::unattended, "C:\\Games"},
        LineCase{"forward_slashes", "qirn-setup.exe /S /D=C:/Games/x/", Mode::unattended, "C:\\Games\\x"},
        LineCase{"share", "qirn-setup.exe /S /D=\\\\server\\share\\games", Mode::unattended,
                 "\\\\server\\share\\games"},
        LineCase{"share_root", "qirn-setup.exe /S /D=\\\\server\\share\\", Mode::unattended,
                 "\\\\server\\share"},
        // Refused.
        LineCase{"silent_without_folder", "qirn-setup.exe /S", Mode::bad_argument, ""},
        LineCase{"folder_without_silent", "qirn-setup.exe /D=C:\\Games", Mode::bad_argument, ""},
        LineCase{"folder_first", "qirn-setup.exe /D=C:\\Games /S", Mode::bad_argument, ""},
        LineCase{"unknown_switch", "qirn-setup.exe /S /X /D=C:\\Games", Mode::bad_argument, ""},
        LineCase{"help", "qirn-setup.exe /?", Mode::bad_argument, ""},
        LineCase{"joined_switches", "qirn-setup.exe /S/D=C:\\Games", Mode::bad_argument, ""},
        LineCase{"empty_folder", "qirn-setup.exe /S /D=", Mode::bad_argument, ""},
        LineCase{"blank_folder", "qirn-setup.exe /S /D=   ", Mode::bad_argument, ""},
        LineCase{"quoted_folder", "qirn-setup.exe /S /D=\"C:\\My Games\"", Mode::bad_argument, ""},
        LineCase{"relative", "qirn-setup.exe /S /D=Games", Mode::bad_argument, ""},
        LineCase{"drive_relative", "qirn-setup.exe /S /D=C:Games", Mode::bad_argument, ""},
        LineCase{"rooted_without_drive", "qirn-setup.exe /S /D=\\Games", Mode::bad_argument, ""},
        LineCase{"leading_blank", "qirn-setup.exe /S /D= C:\\Games", Mode::bad_argument, ""},
        LineCase{"dot_dot", "qirn-setup.exe /S /D=C:\\a\\..\\Windows", Mode::bad_argument, ""},
        LineCase{"dot", "qirn-setup.exe /S /D=C:\\a\\.\\b", Mode::bad_argument, ""},
        LineCase{"empty_part", "qirn-setup.exe /S /D=C:\\a\\\\b", Mode::bad_argument, ""},
        LineCase{"part_ends_in_dot", "qirn-setup.exe /S /D=C:\\a.\\b", Mode::bad_argument, ""},
        LineCase{"part_ends_in_blank", "qirn-setup.exe /S /D=C:\\a \\b", Mode::bad_argument, ""},
        LineCase{"wildcard", "qirn-setup.exe /S /D=C:\\a*", Mode::bad_argument, ""},
        LineCase{"question_mark", "qirn-setup.exe /S /D=C:\\a?", Mode::bad_argument, ""},
        LineCase{"pipe", "qirn-setup.exe /S /D=C:\\a|b", Mode::bad_argument, ""},
        LineCase{"angle", "qirn-setup.exe /S /D=C:\\a>b", Mode::bad_argument, ""},
        LineCase{"stream", "qirn-setup.exe /S /D=C:\\a:b", Mode::bad_argument, ""},
        LineCase{"control_character",
                 "qirn-setup.exe /S /D=C:\\a\x01"
                 "b",
                 Mode::bad_argument, ""},
        LineCase{"raw_path_prefix", "qirn-setup.exe /S /D=\\\\?\\C:\\Games", Mode::bad_argument, ""},
        LineCase{"device", "qirn-setup.exe /S /D=\\\\.\\pipe\\x", Mode::bad_argument, ""},
        LineCase{"server_only", "qirn-setup.exe /S /D=\\\\server\\", Mode::bad_argument, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// Adds the scope and the log file to what a row expects. Refused rows want false and empty text in
// these too, even when a valid switch came first: "log_twice" has already read "C:\a" when the
// second /LOG= makes the line bad, and still expects no log.
struct SwitchCase {
    const char* label;
    std::string line;
    Mode mode;
    std::string folder;
    // Set by /CURRENTUSER in upper, lower or mixed case. It also changes what /S needs:
    // "/currentuser /S" is a valid unattended request with an empty folder, whereas "/S" alone is
    // refused in the table above.
    bool current_user;
    // The path without its quotes, or empty when no log was asked for.
    std::string log;
};

// A fixture of its own because TestWithParam is bound to one row type. Both tables can use the
// prefix "Lines", as the fixture's name keeps the full test names apart.
class Switches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, GiveTheScopeAndTheLog)
{
    const SwitchCase& c = GetParam();
    const installer::SetupRequest request = parse_command_line(c.line);
    EXPECT_EQ(request.mode, c.mode) << c.line;
    EXPECT_EQ(request.folder, c.folder) << c.line;
    EXPECT_EQ(request.current_user, c.current_user) << c.line;
    EXPECT_EQ(request.log, c.log) << c.line;
}

// /S, /CURRENTUSER and /LOG= may come in different orders, but /D= ends the switches: in
// "/D=C:\x-/LOG=y" the rest is folder text, its slash turns into a backslash and the log stays
// empty. A quoted log path may hold blanks; its quote must be closed, with no text joined on after
// it. The log must be a full path that names something below the root, so "setup.log" and "C:\"
// are both refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, Switches,
    ::testing::Values(
        SwitchCase{"user_dialog", "setup.exe /CURRENTUSER", Mode::dialog, "", true, ""},
        SwitchCase{"user_default_folder", "setup.exe /currentuser /S", Mode::unattended, "", true, ""},
        SwitchCase{"user_folder", "setup.exe /S /CurrentUser /D=D:\\Mine", Mode::unattended, "D:\\Mine", true, ""},
        SwitchCase{"log_plain", "setup.exe /LOG=C:\\t\\setup.log /S /D=C:\\G", Mode::unattended, "C:\\G", false,
                   "C:\\t\\setup.log"},
        SwitchCase{"log_quoted", "setup.exe /S /log=\"C:\\my logs\\a b.log\" /D=C:\\G", Mode::unattended, "C:\\G",
                   false, "C:\\my logs\\a b.log"},
        SwitchCase{"log_with_dialog", "setup.exe /LOG=C:\\s.log", Mode::dialog, "", false, "C:\\s.log"},
        // After "/D=" everything is the folder.
        SwitchCase{"log_in_the_folder_text", "setup.exe /S /D=C:\\x-/LOG=y", Mode::unattended,
                   "C:\\x-\\LOG=y", false, ""},
        SwitchCase{"user_in_the_folder_text", "setup.exe /S /D=C:\\G-/CURRENTUSER", Mode::unattended,
                   "C:\\G-\\CURRENTUSER", false, ""},
        // Refused.
        SwitchCase{"log_relative", "setup.exe /LOG=setup.log /S /D=C:\\G", Mode::bad_argument, "", false, ""},
        SwitchCase{"log_empty", "setup.exe /LOG= /S /D=C:\\G", Mode::bad_argument, "", false, ""},
        SwitchCase{"log_unclosed_quote", "setup.exe /LOG=\"C:\\a b /S /D=C:\\G", Mode::bad_argument, "", false, ""},
        SwitchCase{"log_quote_then_text", "setup.exe /LOG=\"C:\\a\"b /S /D=C:\\G", Mode::bad_argument, "", false,
                   ""},
        SwitchCase{"log_twice", "setup.exe /LOG=C:\\a /LOG=C:\\b", Mode::bad_argument, "", false, ""},
        SwitchCase{"log_drive_root", "setup.exe /LOG=C:\\ /S /D=C:\\G", Mode::bad_argument, "", false, ""},
        SwitchCase{"log_wildcard", "setup.exe /LOG=C:\\*.log", Mode::bad_argument, "", false, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// The vectors are compared whole, so order counts as well as content: each folder stands before
// its parent. Roots are left out because they can't be made as folders: "C:\" and "\\server\share"
// give empty lists, and "\\server\share\x\y" gives two entries, stopping above the share.
TEST(FolderAndParents, ListsWhatCanBeCreatedDeepestFirst)
{
    struct Case {
        std::string folder;
        std::vector<std::string> expected;
    };
    // Each element spells out Case because the loop deduces the list's type from its elements;
    // bare braces would not compile. The list lives until the loop ends, so holding c by reference
    // is fine.
    for (const Case& c :
         {Case{"C:\\a\\b c\\d", {"C:\\a\\b c\\d", "C:\\a\\b c", "C:\\a"}}, Case{"C:\\Games", {"C:\\Games"}},
          Case{"C:\\", {}},
          Case{"\\\\server\\share\\x\\y", {"\\\\server\\share\\x\\y", "\\\\server\\share\\x"}},
          Case{"\\\\server\\share", {}}})
        EXPECT_EQ(folder_and_parents(c.folder), c.expected) << c.folder;
}

}  // namespace
