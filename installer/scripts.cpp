#include "scripts.h"

#include "catalogue.h"

#include <array>
#include <string>

namespace installer {

std::string join_root(std::string_view root, std::string_view suffix)
{
    std::string path(root);
    if (!path.empty() && path.back() == '\\' && !suffix.empty() && suffix.front() == '\\')
        suffix.remove_prefix(1);
    path += suffix;
    return path;
}

namespace {

// Inside a batch file the command processor turns "%%" into "%", and expands "%name%" otherwise.
std::string double_percent(std::string_view text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// For text that the command processor sees outside double quotes: '&' would end the command and
// '^' would escape the next character, so both get a caret. Percent signs are doubled first,
// since percent expansion runs before carets are read.
std::string escape_unquoted(std::string_view text)
{
    std::string out;
    for (char c : double_percent(text)) {
        if (c == '&' || c == '^') out += '^';
        out += c;
    }
    return out;
}

// The PowerShell text behind association_notice_line: SHChangeNotify(SHCNE_ASSOCCHANGED,
// SHCNF_IDLIST, null, null), the notification that installers send after changing file types.
constexpr std::string_view notice_command =
    "Add-Type -Namespace Qirn -Name Shell -MemberDefinition '[DllImport(\"shell32.dll\")] "
    "public static extern void SHChangeNotify(int eventId, uint flags, System.IntPtr item1, System.IntPtr "
    "item2);'; "
    "[Qirn.Shell]::SHChangeNotify(0x08000000, 0, [System.IntPtr]::Zero, [System.IntPtr]::Zero)";

// -EncodedCommand takes Base64 of UTF-16LE, which keeps quotes and parentheses away from the
// command processor's parser.
std::string encode_command(std::string_view ascii)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {digits[(v >> 18) & 63], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += rest == 2 ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

constexpr std::array<std::string_view, 9> prologue = {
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

// A file of the game folder, below the installation root.
std::string in_game_folder(std::string_view name)
{
    return std::string(game_folder_suffix) + std::string(name);
}

}  // namespace

std::string_view association_notice_line()
{
    static const std::string line =
        "powershell -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand " +
        encode_command(notice_command) + " >nul 2>&1";
    return line;
}

std::string config_script(std::string_view root, std::string_view desktop, std::uint32_t size_kib)
{
    const std::string quoted_root = double_percent(root);     // inside "..."
    const std::string unquoted_root = escape_unquoted(root);  // between \" pairs, outside quotes
    const std::string link = double_percent(desktop) + "\\Qirn.lnk";
    const std::string game = join_root(quoted_root, game_suffix);
    const std::string folder = join_root(quoted_root, game_folder_suffix);

    std::string text;
    const auto line = [&text](std::string_view l) {
        text += l;
        text += "\r\n";
    };
    // One value of the uninstall entry: a string unless a type is given.
    const auto entry = [&line](std::string_view name, std::string_view type, const std::string& data) {
        line("reg add \"" + std::string(uninstall_key) + "\" /v " + std::string(name) +
             (type.empty() ? "" : " /t " + std::string(type)) + " /d \"" + data + "\" /f");
    };
    for (std::string_view l : prologue)
        line(l);
    line("reg add \"HKCR\\.mma\" /ve /d \"MmaFile\" /f");
    line("reg add \"HKCR\\MmaFile\" /ve /d \"MMA Format File\" /f");
    line("reg add \"HKCR\\MmaFile\\DefaultIcon\" /ve /d \"" +
         join_root(quoted_root, in_game_folder(icon_in_game_folder)) + "\" /f");
    line("reg add \"HKCR\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"" +
         join_root(unquoted_root, game_suffix) + "\\\" \\\"%%1\\\"\" /f");
    // The entry in the system's list of programs, from which the user removes the game.
    entry("DisplayName", "", "Qirn");
    entry("DisplayVersion", "", std::string(version));
    entry("Publisher", "", "Qirn");
    entry("DisplayIcon", "", game);
    entry("InstallLocation", "", folder);
    entry("EstimatedSize", "REG_DWORD", std::to_string(size_kib));
    entry("NoModify", "REG_DWORD", "1");
    entry("NoRepair", "REG_DWORD", "1");
    entry("UninstallString", "",
          "\\\"" + join_root(unquoted_root, in_game_folder(uninstall_in_game_folder)) + "\\\"");
    // Real shell links, made by Windows Script Host: one in the all-users Start menu, which the
    // script asks the shell for, and one on the desktop. The paths travel as arguments, so the
    // script file itself is plain ASCII whatever the folders are called.
    line(
        "echo On Error Resume Next : Set a = WScript.Arguments : Set w = CreateObject(\"WScript.Shell\") : "
        "For Each p In Array(w.SpecialFolders(\"AllUsersPrograms\") + \"\\Qirn.lnk\", a(0)) : "
        "Set s = w.CreateShortcut(p) : s.TargetPath = a(1) : s.WorkingDirectory = a(2) : s.Save : Next "
        "> \"%temp%\\qirn-link.vbs\" & cscript //nologo \"%temp%\\qirn-link.vbs\" \"" +
        link + "\" \"" + game + "\" \"" + folder + "\" & del \"%temp%\\qirn-link.vbs\"");
    line(association_notice_line());
    line("exit");
    return text;
}

std::optional<std::string> script_form(const std::string& utf8_path, const ScriptPathConverters& convert,
                                       std::size_t longest_suffix)
{
    constexpr std::size_t classic_limit = 260;  // including the terminating zero
    std::optional<std::string> direct = convert.to_console_code_page(utf8_path);
    if (direct && direct->size() + longest_suffix < classic_limit) return direct;
    const std::string short_name = convert.short_path(utf8_path);
    if (!short_name.empty())
        if (auto short_form = convert.to_console_code_page(short_name)) return short_form;
    return direct;  // exact, if long; nullopt when nothing names the folder
}

}  // namespace installer
