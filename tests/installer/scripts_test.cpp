// The catalogue and the texts of Config.bat and Uninstall.bat, byte for byte.
#include "catalogue.h"
#include "scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The game folder and the game below an install root, as the scripts name them: the folder and
// executable are named after the project's version.
#define GAME_DIR "\\" QIRN_GAME_NAME
// Macros, because the compiler joins neighbouring literals: with the name "qirn-1.2.3" this is
// "\qirn-1.2.3\qirn-1.2.3.exe", and a test can put "C:\\Games" in front of it without any code at
// run time.
#define GAME_EXE GAME_DIR "\\" QIRN_GAME_NAME ".exe"

namespace {

using installer::association_notice_line;
using installer::catalogue;
using installer::config_script;
using installer::join_root;

// The catalogue's array name of the game's executable: its file name with '_' for each
// character other than a letter or digit.
std::string game_array_name()
{
    // "qirn-1.2.3.exe" becomes "qirn_1_2_3_exe". The cast in the loop matters because isalnum is
    // undefined for a negative char.
    std::string name = QIRN_GAME_NAME ".exe";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// "a\r\nb\r\n" gives "a", "b" and "", and an empty text gives one "". The result thus has at least
// one element, and callers may use back() and pop_back() at once. A line feed without its CR stays
// inside its line.
std::vector<std::string> split_crlf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));  // after the last CR LF: "" when the text ends with one
    return lines;
}

TEST(Catalogue, FifteenItemsInWriteOrderWithTheirTargets)
{
    // Entry i is compared with row i, so a changed order fails as much as a missing file. The
    // executable's row is computed because its name holds the version.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"bg_png", GAME_DIR "\\other_image\\bg.png"},
        {"road_r_g_png", GAME_DIR "\\other_image\\road\\r_g.png"},
        {"road_r_s_png", GAME_DIR "\\other_image\\road\\r_s.png"},
        {"wait_wait1_png", GAME_DIR "\\other_image\\wait\\wait1.png"},
        {"wait_wait2_png", GAME_DIR "\\other_image\\wait\\wait2.png"},
        {"wait_wait3_png", GAME_DIR "\\other_image\\wait\\wait3.png"},
        {"wait_wait4_png", GAME_DIR "\\other_image\\wait\\wait4.png"},
        {"role_left_png", GAME_DIR "\\role\\role-left.png"},
        {"role_on_png", GAME_DIR "\\role\\role-on.png"},
        {"role_under_png", GAME_DIR "\\role\\role-under.png"},
        {"role_right_png", GAME_DIR "\\role\\role-right.png"},
        {"fif_png", GAME_DIR "\\other_image\\fif.png"},
        {"logo_ico", GAME_DIR "\\Icon\\logo.ico"},
        {game_array_name(), GAME_EXE},
        {"Uninstall_bat", GAME_DIR "\\Uninstall.bat"},
    };
    // Must stop the test when it fails: the loop below indexes the catalogue by the length of the
    // expected list.
    ASSERT_EQ(catalogue.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(catalogue[i].array_name, expected[i].first) << "write " << i + 1;
        EXPECT_EQ(catalogue[i].suffix, expected[i].second) << "write " << i + 1;
    }
    EXPECT_EQ(installer::config_suffix, GAME_DIR "\\Config.bat");
}

TEST(Catalogue, EveryTargetFolderExistsBeforeTheWrites)
{
    // A folder exists once it, or a folder below it, has been created (missing parents are made).
    std::set<std::string> made;
    // Each suffix is cut back one folder at a time: "\g\other_image\road" adds itself,
    // "\g\other_image" and "\g", and the next cut leaves "", which ends the loop. The suffixes
    // have to start with a backslash, since otherwise rfind finds nothing and erase throws.
    for (std::string_view d : installer::directory_suffixes)
        for (std::string path(d); path.size() > 1; path.erase(path.rfind('\\')))
            made.insert(path);
    for (const auto& entry : catalogue) {
        // Cutting at the last backslash leaves the folder of the file, in the same form as the
        // names in the set.
        const std::string_view s = entry.suffix;
        EXPECT_TRUE(made.count(std::string(s.substr(0, s.rfind('\\'))))) << s;
    }
    EXPECT_EQ(made.size(), 6u) << "the game folder, other_image and the four directories";
}

// The suffix brings its own leading backslash, so one at the end of the root is dropped: "C:\" and
// "\g\Config.bat" give "C:\g\Config.bat". That holds for a drive root and for a longer root such
// as "D:\a b\".
TEST(JoinRoot, AddsNoSecondSeparatorAfterADriveRoot)
{
    struct Case {
        const char* root;
        const char* expected;
    };
    for (const Case& c :
         {Case{"C:\\Games", "C:\\Games" GAME_DIR "\\Config.bat"}, Case{"C:\\", "C:" GAME_DIR "\\Config.bat"},
          Case{"\\\\server\\share", "\\\\server\\share" GAME_DIR "\\Config.bat"},
          Case{"D:\\a b\\", "D:\\a b" GAME_DIR "\\Config.bat"}})
        EXPECT_EQ(join_root(c.root, installer::config_suffix), c.expected) << c.root;
}

// One installation root with the exact lines that Config.bat must hold for it. The expected texts
// are spelled as they stand in the batch file, with "%" already doubled, because the test pastes
// them into lines without further escaping.
struct ScriptCase {
    const char* label;
    std::string root;  // as the command processor is to read it
    // Takes the place of the root in the open command and the removal command. Empty means that
    // the root itself serves there, as in the rows where nothing can expand.
    std::string command_root;
    std::string desktop;
    // The lines that name the folders, exactly.
    std::string icon_line;
    std::string open_line;
    std::string display_icon;  // the /d data of these values of the uninstall entry
    std::string install_location;
    // Holds \" at both ends, because the registered command must itself have quotes around the
    // path.
    std::string uninstall_string;
    std::string link_line;  // the line that runs the link helper
};

// The arguments must come with "%" doubled already. Output is thrown away, so the script learns of
// a failure from the status alone, which the lines after this one test.
std::string link_line(const std::string& link, const std::string& game, const std::string& folder)
{
    return "cscript //nologo \"%TEMP%\\qirn-link.vbs\" \"" + link + "\" \"" + game + "\" \"" + folder + "\" >nul 2>&1";
}

// Ends in "/v " so that a value's name and data can follow directly.
const std::string key = "reg add \"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qirn\" /v ";

// The command processor toggles its quoting at each double quote and knows no backslash escape. In
// /d "\"C:\x\" \"%%1\"" the first quote opens and the one in \" closes again, so the path stands
// unquoted. In the icon line and the link line the path stays inside quotes, where a caret would
// be kept as a character. "%%1" reaches the registry as "%1".
const std::vector<ScriptCase> script_cases = {
    {"plain", "C:\\Games", "", "C:\\Users\\me\\Desktop",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"C:\\Games" GAME_DIR "\\Icon\\logo.ico\" /f >nul 2>&1",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"C:\\Games" GAME_EXE
     "\\\" \\\"%%1\\\"\" /f >nul 2>&1",
     "C:\\Games" GAME_EXE, "C:\\Games" GAME_DIR, "\\\"C:\\Games" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("C:\\Users\\me\\Desktop\\Qirn.lnk", "C:\\Games" GAME_EXE, "C:\\Games" GAME_DIR)},
    {"drive_root", "D:\\", "", "C:\\Users\\me\\Desktop",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"D:" GAME_DIR "\\Icon\\logo.ico\" /f >nul 2>&1",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"D:" GAME_EXE "\\\" \\\"%%1\\\"\" /f >nul 2>&1",
     "D:" GAME_EXE, "D:" GAME_DIR, "\\\"D:" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("C:\\Users\\me\\Desktop\\Qirn.lnk", "D:" GAME_EXE, "D:" GAME_DIR)},
    // '%' is doubled everywhere; between the \" pairs the root stands outside the command
    // processor's quotes, so '&' and '^' get a caret there as well.
    {"specials", "C:\\100% & ^up (x)!", "", "C:\\Users\\50%\\Desktop",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"C:\\100%% & ^up (x)!" GAME_DIR "\\Icon\\logo.ico\" /f >nul 2>&1",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"C:\\100%% ^& ^^up (x)!" GAME_EXE "\\\" "
     "\\\"%%1\\\"\" /f >nul 2>&1",
     "C:\\100%% & ^up (x)!" GAME_EXE, "C:\\100%% & ^up (x)!" GAME_DIR,
     "\\\"C:\\100%% ^& ^^up (x)!" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("C:\\Users\\50%%\\Desktop\\Qirn.lnk", "C:\\100%% & ^up (x)!" GAME_EXE,
               "C:\\100%% & ^up (x)!" GAME_DIR)},
    // A root that names a variable: the data values keep it, the two command lines (the open
    // command and the removal's) name the folder by a form in which nothing expands.
    {"variable", "C:\\inst %PATH% & x", "C:\\INSTPA~1", "C:\\Users\\me\\Desktop",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"C:\\inst %%PATH%% & x" GAME_DIR "\\Icon\\logo.ico\" /f >nul 2>&1",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"C:\\INSTPA~1" GAME_EXE
     "\\\" \\\"%%1\\\"\" /f >nul 2>&1",
     "C:\\inst %%PATH%% & x" GAME_EXE, "C:\\inst %%PATH%% & x" GAME_DIR,
     "\\\"C:\\INSTPA~1" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("C:\\Users\\me\\Desktop\\Qirn.lnk", "C:\\inst %%PATH%% & x" GAME_EXE, "C:\\inst %%PATH%% & x" GAME_DIR)},
    // Bytes in the console code page pass unchanged ("\x82" is e acute in code page 437).
    {"oem_bytes", "C:\\Caf\x82", "", "C:\\Users\\R\x82mi\\Desktop",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"C:\\Caf\x82" GAME_DIR "\\Icon\\logo.ico\" /f >nul 2>&1",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"C:\\Caf\x82" GAME_EXE
     "\\\" \\\"%%1\\\"\" /f >nul 2>&1",
     "C:\\Caf\x82" GAME_EXE, "C:\\Caf\x82" GAME_DIR, "\\\"C:\\Caf\x82" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("C:\\Users\\R\x82mi\\Desktop\\Qirn.lnk", "C:\\Caf\x82" GAME_EXE, "C:\\Caf\x82" GAME_DIR)},
    // A failed desktop look-up leaves the link's folder empty.
    {"no_desktop", "C:\\Games", "", "",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"C:\\Games" GAME_DIR "\\Icon\\logo.ico\" /f >nul 2>&1",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"C:\\Games" GAME_EXE
     "\\\" \\\"%%1\\\"\" /f >nul 2>&1",
     "C:\\Games" GAME_EXE, "C:\\Games" GAME_DIR, "\\\"C:\\Games" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("\\Qirn.lnk", "C:\\Games" GAME_EXE, "C:\\Games" GAME_DIR)},
};

// Builds Config.bat for a root with a fixed size of 16501, which the EstimatedSize line of the
// tests repeats. The defaults are an installation for the machine without a log.
std::string config_for(const std::string& root, const std::string& command_root, const std::string& desktop,
                       installer::Scope scope = installer::Scope::machine, const std::string& log = "")
{
    const std::string folder = join_root(root, GAME_DIR);
    installer::ConfigInput in;
    in.root = root;
    in.command_root = command_root;
    in.desktop = desktop;
    in.game_folder = folder;
    in.size_kib = 16501;
    in.scope = scope;
    in.log = log;
    return config_script(in);
}

// Whether a line of a script holds an operator of the command processor outside double quotes
// before its final redirection (the helper scripts are written by "echo <text> > file").
bool operator_before_redirection(const std::string& line)
{
    // The last " >" is taken, which for "echo text >> file" is the blank before both signs.
    // Without one, end is npos and the line's length bounds the loop.
    const std::size_t end = line.rfind(" >");
    bool quoted = false;
    for (std::size_t i = 0; i < end && i < line.size(); ++i) {
        // For echo "a & b" > f the "&" lies between quotes and passes; for echo a & b > f it is
        // found, and there the echo would end at "a" and the file would miss the rest. A caret is
        // not looked at, so "^&" outside quotes counts as an operator too.
        if (line[i] == '"') quoted = !quoted;
        if (!quoted && std::string_view("<>|&").find(line[i]) != std::string_view::npos) return true;
    }
    return false;
}

class ConfigScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ConfigScript, NamesTheFolderExactlyWhereverItIsNamed)
{
    const ScriptCase& c = GetParam();
    const std::string text = config_for(c.root, c.command_root, c.desktop);
    std::vector<std::string> lines = split_crlf(text);
    // The empty last element proves the final CR LF. It is then removed, so that the rest of the
    // test sees real lines.
    ASSERT_EQ(lines.back(), "") << "every line ends with CR LF";
    lines.pop_back();
    // In "a\nb\r\n" the first line feed is at 1 and the first CR LF at 3, so 1 and 4 differ. In a
    // text with neither, npos + 1 wraps to 0 and the check fails as well.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "no bare line feed";
    // Whole lines are compared, so a wrong escape, a missing redirection or an additional word
    // makes a line count as missing. Where the line stands is not looked at here; the next test
    // checks the order.
    const auto has = [&lines](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    for (const std::string& expected :
         {std::string("reg add \"HKCR\\.mma\" /ve /d \"MmaFile\" /f >nul 2>&1"),
          std::string("reg add \"HKCR\\MmaFile\" /ve /d \"MMA Format File\" /f >nul 2>&1"), c.icon_line, c.open_line,
          key + "DisplayName /d \"Qirn\" /f >nul 2>&1", key + "DisplayVersion /d \"" QIRN_VERSION "\" /f >nul 2>&1",
          key + "DisplayIcon /d \"" + c.display_icon + "\" /f >nul 2>&1",
          key + "InstallLocation /d \"" + c.install_location + "\" /f >nul 2>&1",
          key + "EstimatedSize /t REG_DWORD /d \"16501\" /f >nul 2>&1",
          key + "UninstallString /d \"" + c.uninstall_string + "\" /f >nul 2>&1", c.link_line})
        EXPECT_TRUE(has(expected)) << "missing: " << expected;
}

INSTANTIATE_TEST_SUITE_P(Roots, ConfigScript, ::testing::ValuesIn(script_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ConfigScript, ChecksEveryStepOnALineOfItsOwn)
{
    // Both scopes must give the same sequence of steps. A log is asked for as well, which shows
    // that no log line gets between a command and the test of its status.
    for (const installer::Scope scope : {installer::Scope::machine, installer::Scope::user}) {
        std::vector<std::string> lines = split_crlf(config_for("C:\\a & b", "", "C:\\d", scope, "C:\\l.log"));
        lines.pop_back();
        // Gives the number of lines when the line is absent, so the ASSERT_LT checks below also
        // catch a missing line.
        const auto at = [&lines](std::string_view l) {
            return std::find(lines.begin(), lines.end(), l) - lines.begin();
        };
        const std::size_t started = at("echo " + std::string(installer::started_line));
        ASSERT_LT(started, 5u) << "the installer waits for this line";
        std::size_t checked = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // wine's command processor runs what follows && and || whatever the status.
            EXPECT_EQ(lines[i].find("&&"), std::string::npos) << lines[i];
            EXPECT_EQ(lines[i].find("||"), std::string::npos) << lines[i];
            // rfind with position 0 looks at the start of the line alone, so this asks whether the
            // line begins with "reg add".
            if (lines[i].rfind("reg add", 0) == 0) {
                EXPECT_GT(i, started);
                ASSERT_LT(i + 1, lines.size());
                // The test must be the very next line, since another command in between could
                // replace the status. "errorlevel 1" is true for 1 and anything above.
                EXPECT_EQ(lines[i + 1], "if errorlevel 1 goto failed") << lines[i];
                ++checked;
            }
            // Picks the lines that write the link helper: they begin with echo and name its file.
            // An operator outside quotes would cut the text on its way into the file.
            if (lines[i].find("qirn-link.vbs\"") != std::string::npos && lines[i].rfind("echo ", 0) == 0) {
                EXPECT_FALSE(operator_before_redirection(lines[i])) << lines[i];
            }
        }
        EXPECT_EQ(checked, 14u) << "four keys of the type, nine values of the entry, the link's owner";
        // The link helper: written, checked, run, and its status taken only when it reached its end.
        const std::size_t run = at(link_line("C:\\d\\Qirn.lnk", "C:\\a & b" GAME_EXE, "C:\\a & b" GAME_DIR));
        ASSERT_LT(run + 2, lines.size());
        EXPECT_EQ(lines[run - 2], "if not exist \"%TEMP%\\qirn-link.vbs\" goto failed");
        // "errorlevel N" means N or more, so the first test turns away 11 and up and the second 0
        // to 9. Just 10 goes on; a cscript that ends with 0 or 1 without running the helper to its
        // end is thus taken as a failure.
        EXPECT_EQ(lines[run + 1], "if errorlevel 11 goto failed");
        EXPECT_EQ(lines[run + 2], "if not errorlevel 10 goto failed");
        EXPECT_EQ(lines.back(), "exit /b 1");
        // The successful path has to leave the script before the label, or it would run on into
        // the failure branch and end with 1.
        EXPECT_LT(at("exit /b 0"), at(":failed"));
    }
}

// Declared ahead because encoded_text uses it; the definition stands beside the test of the
// association notice.
std::string base64_decode(const std::string& text);

// UTF-16LE to UTF-8.
std::string utf8_of_utf16(const std::string& bytes)
{
    std::string out;
    // Two bytes make one unit, the low byte first. A single byte left at the end is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        // A character above U+FFFF comes as two units. D83C DFAE gives 0x10000 + (0x3C << 10) +
        // 0x3AE = 0x1F3AE. The second unit is used up here, hence the additional step of 2. A
        // first unit at the very end of the text has no partner and is encoded alone.
        if (u >= 0xd800 && u < 0xdc00 && i + 3 < bytes.size()) {
            const unsigned low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }
        // The number of UTF-8 bytes follows from the size of the value. U+00FC takes two: 0xC0 | 3
        // is C3 and 0x80 | 0x3C is BC. U+1F3AE takes four: F0 9F 8E AE, the bytes that the
        // elevation test expects.
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += {static_cast<char>(0xc0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3f))};
        } else if (u < 0x10000) {
            out += {static_cast<char>(0xe0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3f)),
                    static_cast<char>(0x80 | (u & 0x3f))};
        } else {
            out += {static_cast<char>(0xf0 | (u >> 18)), static_cast<char>(0x80 | ((u >> 12) & 0x3f)),
                    static_cast<char>(0x80 | ((u >> 6) & 0x3f)), static_cast<char>(0x80 | (u & 0x3f))};
        }
    }
    return out;
}

// The text after "-EncodedCommand " in a text, decoded.
std::string encoded_text(const std::string& line)
{
    const std::string flag = "-EncodedCommand ";
    const auto at = line.find(flag);
    // A text that no expected command equals, so a missing flag shows up in the failure message of
    // the comparison.
    if (at == std::string::npos) return "<none>";
    std::string encoded = line.substr(at + flag.size());
    // Base64 has neither blanks nor single quotes, so the first of them ends the data: a blank on
    // a batch line, a quote where the data stands in a PowerShell string. With neither, the rest
    // of the text is taken.
    encoded = encoded.substr(0, encoded.find_first_of(" '"));
    return utf8_of_utf16(base64_decode(encoded));
}

TEST(ConfigScript, ElevatesByStartingItsCopyInTheGameFolderWhateverItIsCalled)
{
    // Quotes, percent signs, a name no code page spells: the folder travels encoded.
    const std::string root = "C:\\it's 100% \xc3\xbc \xf0\x9f\x8e\xae";
    installer::ConfigInput in;
    // The root and the game folder differ on purpose. The batch text names the short root, as in
    // the "find" line below, while the elevated command has to carry the real folder from
    // game_folder.
    in.root = "C:\\ITS10~1";
    in.desktop = "C:\\d";
    const std::string folder = root + GAME_DIR;
    in.game_folder = folder;
    const std::string text = config_script(in);
    // "net session" fails without administrator rights, so its status serves as the probe: with 0
    // the script jumps over the elevation to the label "rights".
    const std::size_t net = text.find("net session >nul 2>&1\r\nif not errorlevel 1 goto rights\r\n");
    ASSERT_NE(net, std::string::npos);
    const std::size_t ps = text.find("\r\npowershell ", net);
    ASSERT_NE(ps, std::string::npos);
    // ps points at the CR LF before the command, so the 2 skips it, and the length runs to the
    // next CR LF.
    const std::string line = text.substr(ps + 2, text.find("\r\n", ps + 2) - ps - 2);
    // Two commands are nested. The batch line starts a PowerShell whose decoded text starts a
    // second one with raised rights, and the second one's command is encoded inside the first.
    // Decoding the line gives the outer text, and decoding that gives the inner one.
    const std::string outer = encoded_text(line);
    EXPECT_EQ(outer.rfind("$p = Start-Process -FilePath 'powershell.exe' -ArgumentList '", 0), 0u) << outer;
    EXPECT_NE(outer.find("' -Verb RunAs -Wait -PassThru; exit $p.ExitCode"), std::string::npos) << outer;
    const std::string inner = encoded_text(outer);
    // The apostrophe is doubled for PowerShell's single quotes, while "%" stays single because the
    // command processor does not see the decoded text. "/d" skips AutoRun commands and "/v:off"
    // keeps "!" an ordinary character. The folder is set as the working directory, so the command
    // line needs just the plain name Config.bat.
    EXPECT_EQ(inner, "$i = New-Object System.Diagnostics.ProcessStartInfo; $i.FileName = $env:ComSpec; "
                     "$i.Arguments = '/d /v:off /c Config.bat'; $i.WorkingDirectory = 'C:\\it''s 100% \xc3\xbc "
                     "\xf0\x9f\x8e\xae" GAME_DIR "'; $i.UseShellExecute = $false; "
                     "$p = [System.Diagnostics.Process]::Start($i); $p.WaitForExit(); exit $p.ExitCode");
    // Its status is the script's: the copy without rights ends with it, and a 0 counts only
    // when the entry names this folder afterwards.
    EXPECT_NE(text.find("set \"qirn_status=%errorlevel%\"\r\nif not \"%qirn_status%\"==\"0\" goto elevated\r\n"
                        "reg query \"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qirn\" /v "
                        "InstallLocation 2>nul | find /i \"C:\\ITS10~1" GAME_DIR "\" >nul\r\n"
                        "if errorlevel 1 set \"qirn_status=1\"\r\n:elevated\r\n"),
              std::string::npos);
    // The copy without rights must end before the label. Otherwise it would go on to the registry
    // steps that the elevated copy has already done.
    EXPECT_NE(text.find("exit /b %qirn_status%\r\n:rights\r\n"), std::string::npos);
}

TEST(ConfigScript, ForTheCurrentUserRegistersUnderTheUsersKeysWithoutElevating)
{
    const std::string text = config_for("C:\\Users\\me\\AppData\\Local\\Programs", "", "C:\\Users\\me\\Desktop",
                                        installer::Scope::user);
    // Must stand on a line of its own: Uninstall.bat searches Config.bat for this text to decide
    // which keys it removes.
    EXPECT_NE(text.find("\r\n" + std::string(installer::user_scope_line) + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find("net session"), std::string::npos);
    EXPECT_EQ(text.find("RunAs"), std::string::npos);
    EXPECT_EQ(text.find("HKCR"), std::string::npos);
    EXPECT_EQ(text.find("HKLM"), std::string::npos);
    EXPECT_NE(text.find("reg add \"HKCU\\Software\\Classes\\.mma\" /ve /d \"MmaFile\" /f"), std::string::npos);
    EXPECT_NE(text.find("reg add \"HKCU\\Software\\Classes\\MmaFile\\shell\\open\\command\""), std::string::npos);
    EXPECT_NE(text.find("reg add \"" + std::string(installer::user_uninstall_key) + "\" /v UninstallString"),
              std::string::npos);
    EXPECT_NE(text.find("CreateObject(\"Shell.Application\").Namespace(2).Self.Path"), std::string::npos);
    EXPECT_EQ(text.find(".Namespace(23)"), std::string::npos);
    // The reverse case: in a script for the machine the text must not occur, or the removal would
    // take the user's keys and leave the machine's.
    EXPECT_EQ(config_for("C:\\G", "", "C:\\d").find(installer::user_scope_line), std::string::npos);
}

TEST(ConfigScript, WritesEachStepToTheLogWhenOneIsGiven)
{
    const std::string text = config_for("C:\\G", "", "C:\\d", installer::Scope::machine, "C:\\logs 100%\\setup.log");
    // The redirection stands before the echo. Behind it, a text that ends in a digit, such as
    // "Qirn 3.0.4", would put the 4 against ">>" and have it read as a handle number. The path is
    // batch text too, so "100%" is written "100%%".
    const std::string to_log = ">>\"C:\\logs 100%%\\setup.log\" echo Config.bat: ";
    // The added CR LF makes sure that nothing follows the message on its line. On failure the
    // helper is deleted first and the log then names the step, which %qirn_step% supplies when the
    // script runs.
    for (const std::string& l : {to_log + "started in \"C:\\G" GAME_DIR "\"", to_log + "registered the file type .mma",
                                 to_log + "entered the game in the list of programs",
                                 to_log + "made the links on the desktop and in the Start menu", to_log + "done",
                                 ":failed\r\ndel \"%TEMP%\\qirn-link.vbs\" >nul 2>&1\r\n" + to_log + "FAILED: %qirn_step%"})
        EXPECT_NE(text.find(l + "\r\n"), std::string::npos) << l;
    // Holds for the entire script, so without a log no other step may append with ">>" either.
    EXPECT_EQ(config_for("C:\\G", "", "C:\\d").find(">>"), std::string::npos) << "no log, no log lines";
}

// A lone "%" has no partner and cannot expand, so "C:\100% sure" is taken as it is. "%PATH%" is a
// pair, and the short form is tried next: "C:\B%PATH~1" has one "%" left and will do. When both
// forms hold a pair, or the second is missing, there is no result. A missing first form goes
// straight to the short one.
TEST(CommandLineForm, TakesTheFirstFormInWhichNothingCanExpand)
{
    using F = std::optional<std::string>;
    struct Case {
        F form, short_form, expected;
    };
    for (const Case& c : {Case{"C:\\100% sure", "C:\\100%SU~1", "C:\\100% sure"},
                          Case{"C:\\b %PATH%", "C:\\B%PATH~1", "C:\\B%PATH~1"},
                          Case{"C:\\%PATH%", "C:\\%PATH%", std::nullopt},
                          Case{"C:\\b %PATH%", "C:\\BPATH~1", "C:\\BPATH~1"},
                          Case{"C:\\b %PATH%", std::nullopt, std::nullopt},
                          Case{std::nullopt, "C:\\A1B2~1", "C:\\A1B2~1"},
                          Case{"C:\\Games", std::nullopt, "C:\\Games"}})
        EXPECT_EQ(installer::command_line_form(c.form, c.short_form), c.expected)
            << c.form.value_or("-") << " / " << c.short_form.value_or("-");
}

std::string base64_decode(const std::string& text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Holds the digits read so far, 6 bits each, with count telling how many bits are not yet
    // written. "QQ==" gives 16, then 16 * 64 + 16 = 1040 with 12 bits. Shifting by 4 yields 65,
    // "A", and the 4 bits left over are dropped at "=". Old bits pushed out at the top no longer
    // matter, as the mask keeps 8.
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const auto v = digits.find(c);
        // Returned in place of the whole text, so a stray character cannot pass as a shorter but
        // valid result.
        if (v == std::string::npos) return "<invalid>";
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return out;
}

TEST(AssociationNotice, RunsSHChangeNotifyWithAssociationChanged)
{
    const std::string line(association_notice_line());
    const std::string head = "powershell -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand ";
    const std::string tail = " >nul 2>&1";
    ASSERT_EQ(line.rfind(head, 0), 0u);
    // Needed before the substr calls below: on a shorter line the subtractions would wrap around.
    // It also requires some data between head and tail.
    ASSERT_GT(line.size(), head.size() + tail.size());
    ASSERT_EQ(line.substr(line.size() - tail.size()), tail);
    const std::string utf16 =
        base64_decode(line.substr(head.size(), line.size() - head.size() - tail.size()));
    // -EncodedCommand takes UTF-16LE: every second byte of this ASCII text is zero.
    ASSERT_EQ(utf16.size() % 2, 0u);
    std::string ascii;
    for (std::size_t i = 0; i < utf16.size(); i += 2) {
        // The even size asserted above keeps i + 1 within the text. A byte other than zero would
        // mean a character outside this ASCII text or another encoding.
        ASSERT_EQ(utf16[i + 1], '\0') << "at " << i;
        ascii += utf16[i];
    }
    EXPECT_NE(ascii.find("[DllImport(\"shell32.dll\")] public static extern void SHChangeNotify("),
              std::string::npos)
        << ascii;
    EXPECT_NE(ascii.find("::SHChangeNotify(0x08000000, 0, [System.IntPtr]::Zero, [System.IntPtr]::Zero)"),
              std::string::npos)
        << ascii;
}

// The files that the installer writes into the game folder, below it: the catalogue's, but the
// removal script itself, Config.bat, and the game's short-lived "about" file.
std::string own_files()
{
    std::string list;
    for (const auto& entry : catalogue) {
        // The 1 skips the backslash after the game folder: "\g\role\role-on.png" becomes
        // "role\role-on.png", the form that Uninstall.bat uses below its own folder.
        const std::string_view below = entry.suffix.substr(std::string_view(GAME_DIR).size() + 1);
        if (below == "Uninstall.bat") continue;
        list += std::string(below) + " ";
    }
    // The names follow the order of the catalogue with one blank between them, and the tests
    // compare them with whole lines of Uninstall.bat. A file added to the catalogue or moved in it
    // therefore has to change in that script as well.
    return list + "Config.bat about";
}

std::vector<std::string> uninstall_lines()
{
    // A file that cannot be opened reads as empty text. That fails the line feed check below and
    // returns no lines, so a test must check the size before it indexes them.
    std::ifstream in(QIRN_UNINSTALL_BAT, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines = split_crlf(text);
    EXPECT_EQ(lines.back(), "") << "every line ends with CR LF";
    lines.pop_back();
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "no bare line feed";
    return lines;
}

std::size_t index_of(const std::vector<std::string>& lines, std::string_view line)
{
    // An absent line gives lines.size(). A comparison with the size therefore tests presence,
    // while "a before b" says something just when b is known to be there.
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

TEST(UninstallScript, RemovesOnlyItsOwnFilesAndEachFolderLeftEmpty)
{
    const std::vector<std::string> lines = uninstall_lines();
    const std::string files = own_files();
    // %~sdp0 is the script's own folder in its short form and ends with a backslash, so the name
    // follows without a separator. Deleting does not depend on the current folder that way.
    const std::size_t del = index_of(lines, "for %%f in (" + files + ") do del /f /q \"%~sdp0%%f\" 2>nul");
    ASSERT_LT(del, lines.size()) << "the files are deleted by their names, \"about\" among them";
    // Each folder only when empty: a player's labyrinths keep theirs.
    EXPECT_EQ(lines[del + 1],
              "for %%d in (role other_image\\wait other_image\\road other_image Icon) do rd \"%~sdp0%%d\" 2>nul");
    // Four lines up, because the three tests of the helper's status stand between this check and
    // the deletion: files in use must stop the removal before the first one is gone. The dot after
    // %~sdp0 keeps the folder's last backslash from standing right before the closing quote.
    EXPECT_EQ(lines[del - 4], "cscript //nologo \"%qirn_check%\" busy \"%qirn_key%\" \"%~sdp0.\" " + files);
    // The same list is passed again after the deletion, so that files that are still there are
    // noticed before the registry is touched.
    EXPECT_EQ(lines[del + 2], "cscript //nologo \"%qirn_check%\" left \"%qirn_key%\" \"%~sdp0.\" " + files);
    // The script itself last, on the line that ends it: the command processor reads no further
    // line from a deleted file. The game folder goes only when empty.
    EXPECT_LT(index_of(lines, "del /f /q \"%~sdp0Uninstall.bat\" & rd \"%~sdp0\" 2>nul & exit /b 0"), lines.size());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("/s /q"), std::string::npos) << "nothing is removed with all it holds: " << line;
        EXPECT_EQ(line.find("&&"), std::string::npos) << line;
        EXPECT_EQ(line.find("||"), std::string::npos) << line;
        // Concerns the lines that write the helper. An operator outside quotes would end the echo
        // early and leave the helper with a broken statement.
        if (line.rfind("echo ", 0) == 0 && line.find("\"%qirn_check%\"") != std::string::npos) {
            EXPECT_FALSE(operator_before_redirection(line)) << "the helper's text reaches its file: " << line;
        }
    }
}

TEST(UninstallScript, PassesNoCheckThatDidNotRunAndRemovesTheEntryLast)
{
    const std::vector<std::string> lines = uninstall_lines();
    // The helper is looked for after it was written; each of its runs counts only with the status
    // that its own last statements give (10 yes, 11 refused, 12 not the owner, 13 cannot tell).
    const std::size_t written = index_of(lines, "if not exist \"%qirn_check%\" goto cannot");
    ASSERT_LT(written, lines.size());
    // The last line written to the helper sets its exit status. Looking for the file right after
    // it shows whether writing worked at all.
    EXPECT_EQ(lines[written - 1], "echo WScript.Quit r >> \"%qirn_check%\"");
    std::size_t runs = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("cscript //nologo \"%qirn_check%\" ", 0) != 0) continue;
        ++runs;
        EXPECT_GT(i, written);
        // Takes four characters after the first quote that a blank follows, the one closing
        // %qirn_check%. "owner" and "links" are thus seen as "owne" and "link", and "busy" and
        // "left" share the last branch.
        const std::string mode = lines[i].substr(lines[i].find("\" ") + 2, 4);
        // The tests go from the highest status down, because "errorlevel N" also holds for
        // anything above N. For links, 15 and up cannot go on, 14 goes to the record, 11 to 13 and
        // then 0 to 9 cannot go on, and 10 continues. In rising order the test for 11 would
        // swallow 14.
        std::vector<std::string> expected;
        if (mode == "owne")
            expected = {"if errorlevel 13 goto cannot", "if errorlevel 12 goto removed",
                        "if not errorlevel 10 goto cannot"};
        else if (mode == "link")
            expected = {"if errorlevel 15 goto cannot", "if errorlevel 14 goto record", "if errorlevel 11 goto cannot",
                        "if not errorlevel 10 goto cannot"};
        else
            expected = {"if errorlevel 12 goto cannot", "if errorlevel 11 goto refused",
                        "if not errorlevel 10 goto cannot"};
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(lines[i + 1 + k], expected[k]) << lines[i];
    }
    EXPECT_EQ(runs, 4u) << "busy, left, owner, links";
    // The order: files, then (when the entry names this folder) the type, the links, the entry.
    const std::size_t owner = index_of(lines, "cscript //nologo \"%qirn_check%\" owner \"%qirn_key%\" \"%~sdp0.\"");
    const std::size_t type = index_of(lines, "reg delete \"%qirn_classes%\\MmaFile\" /f >nul 2>&1");
    const std::size_t links =
        index_of(lines, "cscript //nologo \"%qirn_check%\" links \"%qirn_key%\" \"%~sdp0.\" %qirn_programs% \"%qirn_record%\"");
    const std::size_t entry = index_of(lines, "reg delete \"%qirn_key%\" /f >nul 2>&1");
    const std::size_t removed = index_of(lines, ":removed");
    // The four comparisons and the size check after them form one chain, which also proves that
    // each of these lines exists. As the entry comes last, a step that fails before it and goes to
    // "cannot" leaves the entry registered.
    EXPECT_LT(owner, type);
    EXPECT_LT(type, links);
    EXPECT_LT(links, entry);
    EXPECT_LT(entry, removed);
    ASSERT_LT(entry + 2, lines.size());
    // What was deleted is checked to be gone.
    EXPECT_EQ(lines[type + 1], "reg query \"%qirn_classes%\\MmaFile\" >nul 2>&1");
    // The logic is turned round here: "reg query" gives 0 when the key is still found, so status 0
    // is the failure.
    EXPECT_EQ(lines[type + 2], "if not errorlevel 1 goto cannot");
    EXPECT_EQ(lines[entry + 1], "reg query \"%qirn_key%\" >nul 2>&1");
    EXPECT_EQ(lines[entry + 2], "if not errorlevel 1 goto cannot");
    // Its own record of the desktop link's owner, when the helper says so, before the entry.
    const std::size_t record = index_of(lines, ":record");
    // The label is where status 14 of the links run leads. It lies between that run and the
    // removal of the entry, so the script carries on from there to the entry as usual.
    EXPECT_LT(links, record);
    EXPECT_LT(record, entry);
    ASSERT_LT(record + 3, lines.size());
    EXPECT_EQ(lines[record + 1], "reg delete \"%qirn_record%\" /f >nul 2>&1");
    EXPECT_EQ(lines[record + 2], "reg query \"%qirn_record%\" >nul 2>&1");
    EXPECT_EQ(lines[record + 3], "if not errorlevel 1 goto cannot");
    EXPECT_LT(index_of(lines, ":cannot"), lines.size());
    EXPECT_EQ(lines.back(), "exit /b 1");
}

TEST(UninstallScript, TakesTheCurrentUsersKeysWhenConfigSaysSo)
{
    const std::vector<std::string> lines = uninstall_lines();
    // "find" gives 0 when Config.bat holds the line that the installer writes for the current
    // user. When the line or the file is missing, the script keeps the keys of the machine.
    const std::size_t find =
        index_of(lines, "find \"" + std::string(installer::user_scope_line) + "\" \"%~sdp0Config.bat\" >nul 2>&1");
    ASSERT_LT(find + 1, lines.size());
    EXPECT_EQ(lines[find + 1], "if not errorlevel 1 goto user");
    EXPECT_LT(find, index_of(lines, "net session >nul 2>&1")) << "a user's removal never asks for rights";
    const std::size_t user = index_of(lines, ":user");
    ASSERT_LT(user + 5, lines.size());
    EXPECT_EQ(lines[user + 1], "set \"qirn_key=" + std::string(installer::user_uninstall_key) + "\"");
    EXPECT_EQ(lines[user + 2], "set \"qirn_classes=HKCU\\Software\\Classes\"");
    EXPECT_EQ(lines[user + 3], "set \"qirn_programs=2\"");
    EXPECT_EQ(lines[user + 4], "set \"qirn_record=" + std::string(installer::user_link_record_key) + "\"");
    // The block for the user runs straight on into the label "rights" without a jump, so it skips
    // the elevation. A line put between them would run for the user's case alone.
    EXPECT_EQ(lines[user + 5], ":rights");
    // The keys of the machine are set at the top as defaults, and the user's block overwrites them
    // later. The positions are fixed: a line added among the first six of the script moves these
    // two.
    EXPECT_EQ(lines[2], "set \"qirn_key=" + std::string(installer::uninstall_key) + "\"");
    EXPECT_EQ(lines[5], "set \"qirn_record=" + std::string(installer::link_record_key) + "\"");
}

TEST(UninstallScript, WithoutRightsStartsItsCopyInItsFolderAndReturnsItsStatus)
{
    const std::vector<std::string> lines = uninstall_lines();
    const std::size_t net = index_of(lines, "net session >nul 2>&1");
    ASSERT_LT(net + 6, lines.size());
    EXPECT_EQ(lines[net + 1], "if not errorlevel 1 goto rights");
    // The folder travels to PowerShell in an environment variable, since the encoded text below is
    // fixed when the script is written and the folder is known only when it runs. No quoting of
    // its characters is needed on the way.
    EXPECT_EQ(lines[net + 2], "set \"qirn_dir=%~sdp0\"");
    // The text puts the inner command together at run time. Replace doubles the apostrophes, so
    // C:\it's becomes 'C:\it''s' in it, and the result is encoded as UTF-16LE in base64, the form
    // that -EncodedCommand takes. Config.bat needs no such step, since the installer knows the
    // folder when it writes that script.
    EXPECT_EQ(encoded_text(lines[net + 3]),
              "$d = $env:qirn_dir; $c = '$i = New-Object System.Diagnostics.ProcessStartInfo; $i.FileName = "
              "$env:ComSpec; $i.Arguments = ''/d /v:off /c Uninstall.bat''; $i.WorkingDirectory = ''' + "
              "$d.Replace(\"'\", \"''\") + '''; $i.UseShellExecute = $false; $p = "
              "[System.Diagnostics.Process]::Start($i); $p.WaitForExit(); exit $p.ExitCode'; $e = "
              "[Convert]::ToBase64String([Text.Encoding]::Unicode.GetBytes($c)); $p = Start-Process -FilePath "
              "'powershell.exe' -ArgumentList ('-NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand ' "
              "+ $e) -Verb RunAs -Wait -PassThru; exit $p.ExitCode");
    EXPECT_EQ(lines[net + 4], "if errorlevel 1 goto elevation");
    // A copy that ran to its end removed this script: a status 0 without that is no removal.
    EXPECT_EQ(lines[net + 5], "if exist \"%~sdp0Uninstall.bat\" goto elevation");
    // The copy without rights has to end here, since the elevated one has already deleted the
    // script.
    EXPECT_EQ(lines[net + 6], "exit /b 0");
}

TEST(Versions, AreThreeNumbers)
{
    using V = std::optional<std::array<unsigned, 3>>;
    EXPECT_EQ(installer::parse_version("3.0.5"), (V{{3, 0, 5}}));
    EXPECT_EQ(installer::parse_version("12.10.0"), (V{{12, 10, 0}}));
    // The numbers are compared from left to right. As text, "3.0.10" would sort before "3.0.4",
    // and the next line shows that it does not here.
    EXPECT_LT(*installer::parse_version("3.0.10"), *installer::parse_version("3.1.0"));
    EXPECT_LT(*installer::parse_version("3.0.4"), *installer::parse_version("3.0.10"));
    // Exactly three groups of digits pass, with no sign, blank or further part. "1234567.0.0"
    // would fit into an unsigned, so its refusal shows a limit on the length or size of a number.
    for (const char* bad : {"", "3", "3.0", "3.0.5.1", "3.0.x", "3..5", "a.b.c", "3.0.5 ", "-1.0.0", "1234567.0.0"})
        EXPECT_EQ(installer::parse_version(bad), std::nullopt) << bad;
}

TEST(OlderVersions, TheirOwnFilesAreReadFromTheirRemovalScript)
{
    // This build's own Uninstall.bat, as an older version's would be read.
    std::ifstream in(QIRN_UNINSTALL_BAT, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<installer::OlderVersion> own = installer::own_files_of(text);
    ASSERT_TRUE(own);
    std::string files;
    // Joins the names with single blanks, without one at the start, to compare them with
    // own_files().
    for (const std::string& f : own->files)
        files += (files.empty() ? "" : " ") + f;
    // Ties the wording of Uninstall.bat to own_files_of: the two "for" lines are what an installer
    // of a later version reads to find the files. Changing their form means changing the reader
    // too, and scripts already installed keep the form they have.
    EXPECT_EQ(files, own_files());
    EXPECT_EQ(own->folders,
              (std::vector<std::string>{"role", "other_image\\wait", "other_image\\road", "other_image", "Icon"}));

    // Anything else, or a list with a name that leaves the folder, is no removal script of ours.
    const std::string folders = "for %%d in (role) do rd \"%~sdp0%%d\" 2>nul\r\n";
    // The folder line that follows each of these is in order, so each refusal comes from the file
    // line: a step upwards, a drive, a leading backslash, a "%", another target folder, or no list
    // at all.
    for (const std::string& files_line :
         {std::string("for %%f in (..\\x a.png) do del /f /q \"%~sdp0%%f\" 2>nul\r\n"),
          std::string("for %%f in (C:\\Windows\\x) do del /f /q \"%~sdp0%%f\" 2>nul\r\n"),
          std::string("for %%f in (\\x) do del /f /q \"%~sdp0%%f\" 2>nul\r\n"),
          std::string("for %%f in (a%%PATH%%) do del /f /q \"%~sdp0%%f\" 2>nul\r\n"),
          std::string("for %%f in (a.png) do del /f /q \"C:\\%%f\" 2>nul\r\n"), std::string("echo hello\r\n")})
        EXPECT_EQ(installer::own_files_of("@echo off\r\n" + files_line + folders), std::nullopt) << files_line;
    // The counterpart: with plain names the same two lines are accepted, which shows that the
    // refusals above are due to the names and not to the form of the text.
    EXPECT_TRUE(installer::own_files_of("for %%f in (a.png role\\b.png) do del /f /q \"%~sdp0%%f\" 2>nul\r\n" + folders));
}

TEST(OlderVersions, GoAfterTheNewVersionIsRegisteredAndItsLinksAreMade)
{
    installer::OlderVersion old;
    old.version = "3.0.4";
    // Begins with a backslash like the other suffixes, because it is put behind the root.
    old.folder = "\\qirn-3.0.4";
    old.files = {"a.png", "role\\b.png", "qirn-3.0.4.exe"};
    old.folders = {"role"};
    installer::ConfigInput in;
    in.root = "C:\\100% G";
    in.desktop = "C:\\d";
    in.game_folder = "C:\\100% G" GAME_DIR;
    // The single "%" of the root has to come out doubled in each line about the older version too,
    // as the expected lines show.
    in.older = {old};
    in.log = "C:\\l";
    std::vector<std::string> lines = split_crlf(config_script(in));
    const std::size_t del =
        index_of(lines, "for %%f in (a.png role\\b.png qirn-3.0.4.exe) do del /f /q \"C:\\100%% G\\qirn-3.0.4\\%%f\" >nul 2>&1");
    ASSERT_LT(del + 4, lines.size());
    // No test of the status follows the deletions: their output goes to nul and the next line
    // comes at once. An old file that cannot be deleted thus does not fail the installation.
    EXPECT_EQ(lines[del + 1], "for %%d in (role) do rd \"C:\\100%% G\\qirn-3.0.4\\%%d\" >nul 2>&1");
    EXPECT_EQ(lines[del + 2], "del /f /q \"C:\\100%% G\\qirn-3.0.4\\Uninstall.bat\" >nul 2>&1");
    // The folder only when empty: what the player saved there keeps it.
    EXPECT_EQ(lines[del + 3], "rd \"C:\\100%% G\\qirn-3.0.4\" >nul 2>&1");
    EXPECT_EQ(lines[del + 4], ">>\"C:\\l\" echo Config.bat: removed the files of Qirn 3.0.4");
    // A step that fails earlier jumps to the failure branch behind "exit /b 0" and passes over
    // these lines. The older version then keeps its files.
    EXPECT_GT(del, index_of(lines, ">>\"C:\\l\" echo Config.bat: made the links on the desktop and in the Start menu"));
    EXPECT_LT(del, index_of(lines, "exit /b 0"));
}

struct FormCase {
    const char* label;
    std::string path;
    // Keyed by the full path. A path that is not listed has no short name.
    std::map<std::string, std::string> short_names;  // what the volume gives
    std::optional<std::string> expected;
};

// A stand-in console code page: ASCII and "é" (UTF-8 C3 A9, byte 0x82) only.
std::optional<std::string> fake_code_page(const std::string& utf8)
{
    // One character that the page lacks fails the whole path, with no replacement sign put in.
    // "Caf" C3 A9 gives "Caf" 82, while a byte F0, or a C3 at the very end, gives no value.
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b == 0xc3 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xa9) {
            out += '\x82';
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

class ScriptForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(ScriptForm, NamesTheFolderOrRefusesIt)
{
    const FormCase& c = GetParam();
    // The second converter answers "" when the volume has no short name. It refers to the test's
    // parameter, which outlives the call to script_form.
    const installer::ScriptPathConverters convert{
        fake_code_page,
        [&c](const std::string& p) { return c.short_names.count(p) ? c.short_names.at(p) : ""; }};
    // The longest suffix is passed along because the length counts with the game's path below the
    // root, not for the root alone.
    EXPECT_EQ(installer::script_form(c.path, convert, installer::longest_script_suffix), c.expected);
}

// "C:\" is 3 characters and 237 times "x" follows. The root alone is below 260, but with the
// game's path behind it the limit is passed.
const std::string long_root = "C:\\" + std::string(240 - 3, 'x');  // 240 characters
// The longest root whose game executable path stays within 259 characters.
const std::string at_the_limit = "C:\\" + std::string(259 - 3 - std::string_view(GAME_EXE).size(), 'y');

// at_the_limit and the game's path make exactly 259 characters together, so the full name stays
// although a short one exists; one more "y" makes 260 and the short one is taken. A path that is
// too long without a short name is still kept, whereas a name that the code page cannot spell is
// refused. A short name has to pass the code page as well.
INSTANTIATE_TEST_SUITE_P(
    Folders, ScriptForm,
    ::testing::Values(
        FormCase{"ascii", "C:\\Games & 100%", {{"C:\\Games & 100%", "C:\\GAMES_~1"}}, "C:\\Games & 100%"},
        FormCase{"in_code_page", "C:\\Caf\xc3\xa9", {}, "C:\\Caf\x82"},
        FormCase{"short_name",
                 "C:\\\xe6\xb8\xb8\xe6\x88\x8f",
                 {{"C:\\\xe6\xb8\xb8\xe6\x88\x8f", "C:\\A1B2~1"}},
                 "C:\\A1B2~1"},
        FormCase{"no_short_name", "C:\\\xf0\x9f\x8e\xae", {}, std::nullopt},
        FormCase{"short_name_not_in_code_page",
                 "C:\\\xe6\xb8\xb8",
                 {{"C:\\\xe6\xb8\xb8", "C:\\\xe6\xb8\xb8"}},
                 std::nullopt},
        // With the game's path past 260 characters the short name is taken, where there is one.
        FormCase{"long_with_short_name", long_root, {{long_root, "C:\\XXXXXX~1"}}, "C:\\XXXXXX~1"},
        FormCase{"long_without_short_name", long_root, {}, long_root},
        // The boundary: root and the game's path below it within 259 characters.
        FormCase{"at_the_limit", at_the_limit, {{at_the_limit, "C:\\Y~1"}}, at_the_limit},
        FormCase{"one_past_the_limit", at_the_limit + "y", {{at_the_limit + "y", "C:\\Y~1"}}, "C:\\Y~1"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
