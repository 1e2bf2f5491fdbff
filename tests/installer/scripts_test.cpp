// The catalogue and the texts of Config.bat and Uninstall.bat, byte for byte.
#include "catalogue.h"
#include "scripts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The game folder and the game below an install root, as the scripts name them: the folder and
// executable are named after the project's version.
#define GAME_DIR "\\" QIRN_GAME_NAME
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
    std::string name = QIRN_GAME_NAME ".exe";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::vector<std::string> split_crlf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));  // after the last CR LF: "" when the text ends with one
    return lines;
}

// The prologue both scripts share: restart with administrator rights when they are missing.
const std::vector<std::string> prologue = {
    "@echo off",
    "net session >nul 2>&1",
    "if %errorLevel% neq 0 (",
    "    echo Set UAC = CreateObject^(\"Shell.Application\"^) > \"%temp%\\getadmin.vbs\"",
    "    echo UAC.ShellExecute \"%~s0\", \"\", \"\", \"runas\", 1 >> \"%temp%\\getadmin.vbs\"",
    "    \"%temp%\\getadmin.vbs\"",
    "    del \"%temp%\\getadmin.vbs\"",
    "    exit /b",
    ")",
};

TEST(Catalogue, FifteenItemsInWriteOrderWithTheirTargets)
{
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
    for (std::string_view d : installer::directory_suffixes)
        for (std::string path(d); path.size() > 1; path.erase(path.rfind('\\')))
            made.insert(path);
    for (const auto& entry : catalogue) {
        const std::string_view s = entry.suffix;
        EXPECT_TRUE(made.count(std::string(s.substr(0, s.rfind('\\'))))) << s;
    }
    EXPECT_EQ(made.size(), 6u) << "the game folder, other_image and the four directories";
}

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

struct ScriptCase {
    const char* label;
    std::string root;  // as the command processor is to read it
    std::string desktop;
    // The lines that name the folders, exactly.
    std::string icon_line;
    std::string open_line;
    std::string display_icon;  // the /d data of these values of the uninstall entry
    std::string install_location;
    std::string uninstall_string;
    std::string link_line;
};

std::string link_line(const std::string& link, const std::string& game, const std::string& folder)
{
    return "echo On Error Resume Next : Set a = WScript.Arguments : Set w = CreateObject(\"WScript.Shell\") "
           ": "
           "For Each p In Array(w.SpecialFolders(\"AllUsersPrograms\") + \"\\Qirn.lnk\", a(0)) : "
           "Set s = w.CreateShortcut(p) : s.TargetPath = a(1) : s.WorkingDirectory = a(2) : s.Save : Next "
           "> \"%temp%\\qirn-link.vbs\" & cscript //nologo \"%temp%\\qirn-link.vbs\" \"" +
           link + "\" \"" + game + "\" \"" + folder + "\" & del \"%temp%\\qirn-link.vbs\"";
}

const std::string key = "reg add \"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qirn\" /v ";

const std::vector<ScriptCase> script_cases = {
    {"plain", "C:\\Games", "C:\\Users\\me\\Desktop",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"C:\\Games" GAME_DIR "\\Icon\\logo.ico\" /f",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"C:\\Games" GAME_EXE
     "\\\" \\\"%%1\\\"\" /f",
     "C:\\Games" GAME_EXE, "C:\\Games" GAME_DIR, "\\\"C:\\Games" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("C:\\Users\\me\\Desktop\\Qirn.lnk", "C:\\Games" GAME_EXE, "C:\\Games" GAME_DIR)},
    {"drive_root", "D:\\", "C:\\Users\\me\\Desktop",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"D:" GAME_DIR "\\Icon\\logo.ico\" /f",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"D:" GAME_EXE "\\\" \\\"%%1\\\"\" /f",
     "D:" GAME_EXE, "D:" GAME_DIR, "\\\"D:" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("C:\\Users\\me\\Desktop\\Qirn.lnk", "D:" GAME_EXE, "D:" GAME_DIR)},
    // '%' is doubled everywhere; between the \" pairs the root stands outside the command
    // processor's quotes, so '&' and '^' get a caret there as well.
    {"specials", "C:\\100% & ^up (x)!", "C:\\Users\\50%\\Desktop",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"C:\\100%% & ^up (x)!" GAME_DIR "\\Icon\\logo.ico\" /f",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"C:\\100%% ^& ^^up (x)!" GAME_EXE "\\\" "
     "\\\"%%1\\\"\" /f",
     "C:\\100%% & ^up (x)!" GAME_EXE, "C:\\100%% & ^up (x)!" GAME_DIR,
     "\\\"C:\\100%% ^& ^^up (x)!" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("C:\\Users\\50%%\\Desktop\\Qirn.lnk", "C:\\100%% & ^up (x)!" GAME_EXE,
               "C:\\100%% & ^up (x)!" GAME_DIR)},
    // Bytes in the console code page pass unchanged ("\x82" is e acute in code page 437).
    {"oem_bytes", "C:\\Caf\x82", "C:\\Users\\R\x82mi\\Desktop",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"C:\\Caf\x82" GAME_DIR "\\Icon\\logo.ico\" /f",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"C:\\Caf\x82" GAME_EXE
     "\\\" \\\"%%1\\\"\" /f",
     "C:\\Caf\x82" GAME_EXE, "C:\\Caf\x82" GAME_DIR, "\\\"C:\\Caf\x82" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("C:\\Users\\R\x82mi\\Desktop\\Qirn.lnk", "C:\\Caf\x82" GAME_EXE, "C:\\Caf\x82" GAME_DIR)},
    // A failed desktop look-up leaves the link's folder empty.
    {"no_desktop", "C:\\Games", "",
     "reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"C:\\Games" GAME_DIR "\\Icon\\logo.ico\" /f",
     "reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"C:\\Games" GAME_EXE
     "\\\" \\\"%%1\\\"\" /f",
     "C:\\Games" GAME_EXE, "C:\\Games" GAME_DIR, "\\\"C:\\Games" GAME_DIR "\\Uninstall.bat\\\"",
     link_line("\\Qirn.lnk", "C:\\Games" GAME_EXE, "C:\\Games" GAME_DIR)},
};

class ConfigScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ConfigScript, HasEveryLineExactly)
{
    const ScriptCase& c = GetParam();
    const std::string text = config_script(c.root, c.desktop, 16501);
    std::vector<std::string> lines = split_crlf(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "") << "every line ends with CR LF";
    lines.pop_back();

    std::vector<std::string> expected = prologue;
    expected.insert(expected.end(), {
                                        "reg add \"HKCR\\.mma\" /ve /d \"MmaFile\" /f",
                                        "reg add \"HKCR\\MmaFile\" /ve /d \"MMA Format File\" /f",
                                        c.icon_line,
                                        c.open_line,
                                        key + "DisplayName /d \"Qirn\" /f",
                                        key + "DisplayVersion /d \"" QIRN_VERSION "\" /f",
                                        key + "Publisher /d \"Qirn\" /f",
                                        key + "DisplayIcon /d \"" + c.display_icon + "\" /f",
                                        key + "InstallLocation /d \"" + c.install_location + "\" /f",
                                        key + "EstimatedSize /t REG_DWORD /d \"16501\" /f",
                                        key + "NoModify /t REG_DWORD /d \"1\" /f",
                                        key + "NoRepair /t REG_DWORD /d \"1\" /f",
                                        key + "UninstallString /d \"" + c.uninstall_string + "\" /f",
                                        c.link_line,
                                        std::string(association_notice_line()),
                                        "exit",
                                    });
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "no bare line feed";
}

INSTANTIATE_TEST_SUITE_P(Roots, ConfigScript, ::testing::ValuesIn(script_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ConfigScript, SizeFollowsTheRootSevenTimesAndTheDesktopOnce)
{
    const std::size_t base = config_script("", "", 0).size();
    for (const auto& [root, desktop] :
         std::vector<std::pair<std::string, std::string>>{{"C:\\Games", "C:\\Users\\me\\Desktop"},
                                                          {"E:\\x", ""},
                                                          {"C:\\a very long folder name\\below", "D:\\d"}})
        EXPECT_EQ(config_script(root, desktop, 0).size(), base + 7 * root.size() + desktop.size()) << root;
}

std::string base64_decode(const std::string& text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const auto v = digits.find(c);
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
    ASSERT_GT(line.size(), head.size() + tail.size());
    ASSERT_EQ(line.substr(line.size() - tail.size()), tail);
    const std::string utf16 =
        base64_decode(line.substr(head.size(), line.size() - head.size() - tail.size()));
    // -EncodedCommand takes UTF-16LE: every second byte of this ASCII text is zero.
    ASSERT_EQ(utf16.size() % 2, 0u);
    std::string ascii;
    for (std::size_t i = 0; i < utf16.size(); i += 2) {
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

// The text of -EncodedCommand in a powershell line, decoded from Base64 of UTF-16LE ASCII.
std::string encoded_command(const std::string& line)
{
    const std::string flag = "-EncodedCommand ";
    const auto at = line.find(flag);
    if (at == std::string::npos) return "<none>";
    std::string encoded = line.substr(at + flag.size());
    encoded = encoded.substr(0, encoded.find(' '));
    const std::string utf16 = base64_decode(encoded);
    std::string ascii;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2)
        ascii += utf16[i + 1] == '\0' ? utf16[i] : '?';
    return ascii;
}

// The files that the installer writes into the game folder, below it: the catalogue's, but the
// removal script itself, and Config.bat.
std::string own_files()
{
    std::string list;
    for (const auto& entry : catalogue) {
        const std::string_view below = entry.suffix.substr(std::string_view(GAME_DIR).size() + 1);
        if (below == "Uninstall.bat") continue;
        list += std::string(below) + " ";
    }
    return list + "Config.bat";
}

std::vector<std::string> uninstall_lines()
{
    std::ifstream in(QIRN_UNINSTALL_BAT, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines = split_crlf(text);
    EXPECT_EQ(lines.back(), "") << "every line ends with CR LF";
    lines.pop_back();
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "no bare line feed";
    return lines;
}

// The helper script that Uninstall.bat writes line by line and runs: whether the game's files
// can be removed ("busy"), whether any is left ("left"), and whether this folder is the one the
// system's registrations name ("owner").
const std::vector<std::string> check_script = {
    "On Error Resume Next",
    "Set a = WScript.Arguments",
    "Set f = CreateObject(\"Scripting.FileSystemObject\")",
    "d = Left(a(1), Len(a(1)) - 1)",
    "r = 0",
    "If a(0) = \"owner\" Then",
    "  m = d + \"qirn-owner.tmp\"",
    "  f.CreateTextFile(m, True).Close",
    "  l = CreateObject(\"WScript.Shell\").RegRead(\"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qirn\\"
    "InstallLocation\")",
    "  r = 1",
    "  If Not IsEmpty(l) Then",
    "    If f.FileExists(l + \"\\qirn-owner.tmp\") Then r = 0",
    "  End If",
    "  f.DeleteFile m, True",
    "  WScript.Quit r",
    "End If",
    "t = \"Qirn is running from this folder. Close it and remove Qirn again.\"",
    "If a(0) = \"left\" Then t = \"Some files of Qirn could not be removed. Close the game and remove Qirn again.\"",
    "For i = 2 To a.Count - 1",
    "  p = d + a(i)",
    "  If f.FileExists(p) Then",
    "    If a(0) = \"left\" Then r = 1",
    "    Err.Clear",
    "    f.OpenTextFile(p, 8).Close",
    "    If Err.Number Then r = 1",
    "  End If",
    "Next",
    "If r Then",
    "  WScript.StdErr.WriteLine t",
    "  MsgBox t, 48, \"Qirn\"",
    "End If",
    "WScript.Quit r",
};

TEST(UninstallScript, RemovesOnlyItsOwnFilesAndRegistrationsOnlyWhenTheyAreItsOwn)
{
    const std::vector<std::string> lines = uninstall_lines();
    const std::string check = "\"%temp%\\qirn-check.vbs\"";
    std::vector<std::string> expected = {
        "@echo off",
        "net session >nul 2>&1",
        "if %errorLevel% neq 0 (",
        "    set \"qirn_script=%~s0\"",
        lines.size() > 4 ? lines[4] : "",  // the elevation, checked below
        "    exit /b",
        ")",
    };
    expected.push_back("echo " + check_script.front() + " > " + check);
    for (std::size_t i = 1; i < check_script.size(); ++i)
        expected.push_back("echo " + check_script[i] + " >> " + check);
    const std::string files = own_files();
    expected.insert(
        expected.end(),
        {
            "cscript //nologo " + check + " busy \"%~sdp0.\" " + files,
            "if errorlevel 1 goto refused",
            "for %%f in (" + files + ") do del /f /q \"%~sdp0%%f\" 2>nul",
            // Each folder only when empty: a player's labyrinths keep theirs.
            "for %%d in (role other_image\\wait other_image\\road other_image Icon) do rd \"%~sdp0%%d\" 2>nul",
            "cscript //nologo " + check + " left \"%~sdp0.\" " + files,
            "if errorlevel 1 goto refused",
            "cscript //nologo " + check + " owner \"%~sdp0.\"",
            "if errorlevel 1 goto removed",
            "reg delete \"HKCR\\.mma\" /f",
            "reg delete \"HKCR\\MmaFile\" /f",
            "reg delete \"" + std::string(installer::uninstall_key) + "\" /f",
            // Both links, where the shell keeps the desktop and the all-users Start menu now.
            "echo On Error Resume Next : Set w = CreateObject(\"WScript.Shell\") : "
            "Set f = CreateObject(\"Scripting.FileSystemObject\") : "
            "For Each d In Array(\"Desktop\", \"AllUsersPrograms\") : f.DeleteFile "
            "w.SpecialFolders(d) + \"\\Qirn.lnk\", True : "
            "Next > \"%temp%\\qirn-unlink.vbs\" & cscript //nologo \"%temp%\\qirn-unlink.vbs\" & "
            "del \"%temp%\\qirn-unlink.vbs\"",
            std::string(association_notice_line()),
            ":removed",
            "del " + check,
            // Out of the game folder (quoted), so that it can be removed. The script's folder by
            // its short form where the volume has one: wine's command processor reads a '%' in
            // the expanded long form again.
            "cd /d \"%~sdp0\"",
            "cd ..",
            // The script itself last, on the line that ends it: the command processor reads no
            // further line from a deleted file. The game folder goes only when empty.
            "del /f /q \"%~sdp0Uninstall.bat\" & rd \"%~sdp0\" 2>nul & exit /b 0",
            ":refused",
            "del " + check,
            "exit /b 1",
        });
    EXPECT_EQ(lines, expected);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("/s /q"), std::string::npos) << "nothing is removed with all it holds: " << line;
}

TEST(UninstallScript, WithoutRightsWaitsForTheElevatedCopyAndReturnsItsStatus)
{
    const std::vector<std::string> lines = uninstall_lines();
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[4].rfind("    powershell -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand ", 0), 0u)
        << lines[4];
    EXPECT_EQ(encoded_command(lines[4]),
              "$p = Start-Process -FilePath $env:ComSpec -ArgumentList ('/c \"\"' + $env:qirn_script + '\"\"') "
              "-Verb RunAs -Wait -PassThru; exit $p.ExitCode");
}

struct FormCase {
    const char* label;
    std::string path;
    std::map<std::string, std::string> short_names;  // what the volume gives
    std::optional<std::string> expected;
};

// A stand-in console code page: ASCII and "é" (UTF-8 C3 A9, byte 0x82) only.
std::optional<std::string> fake_code_page(const std::string& utf8)
{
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
    const installer::ScriptPathConverters convert{
        fake_code_page,
        [&c](const std::string& p) { return c.short_names.count(p) ? c.short_names.at(p) : ""; }};
    EXPECT_EQ(installer::script_form(c.path, convert, installer::longest_script_suffix), c.expected);
}

const std::string long_root = "C:\\" + std::string(240 - 3, 'x');  // 240 characters
// The longest root whose game executable path stays within 259 characters.
const std::string at_the_limit = "C:\\" + std::string(259 - 3 - std::string_view(GAME_EXE).size(), 'y');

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
