#include "scripts.h"

#include "catalogue.h"

#include <array>
#include <cctype>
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

// UTF-8 to UTF-16LE bytes; a byte that starts no valid sequence is taken as U+FFFD.
std::string utf16le(std::string_view utf8)
{
    std::string out;
    const auto unit = [&out](unsigned u) {
        out += static_cast<char>(u & 0xff);
        out += static_cast<char>(u >> 8);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        unsigned cp = length == 1 ? b : length == 2 ? b & 0x1f : length == 3 ? b & 0x0f : b & 0x07;
        bool valid = length > 0 && i + length <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(utf8[i + k]);
            valid = (c >> 6) == 2;
            cp = (cp << 6) | (c & 0x3f);
        }
        if (!valid) {
            unit(0xfffd);
            ++i;
            continue;
        }
        i += length;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xd800 + (cp >> 10));
            unit(0xdc00 + (cp & 0x3ff));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::string base64(std::string_view bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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

// A PowerShell string literal: single quotes, each quote inside doubled. Nothing in it expands.
std::string ps_literal(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

constexpr std::string_view powershell = "powershell -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand ";

// The PowerShell text that runs `script` (a batch file of `folder`) with administrator rights and
// ends with its status. The folder travels inside the encoded text, so no command line, code page
// or percent expansion ever reads it: the copy with rights is started in the folder (never by a
// path on a command processor's command line) and runs the script by its plain name.
std::string elevation_command(std::string_view folder, std::string_view script)
{
    const std::string inner =
        "$i = New-Object System.Diagnostics.ProcessStartInfo; $i.FileName = $env:ComSpec; $i.Arguments = " +
        ps_literal("/d /v:off /c " + std::string(script)) + "; $i.WorkingDirectory = " + ps_literal(folder) +
        "; $i.UseShellExecute = $false; $p = [System.Diagnostics.Process]::Start($i); $p.WaitForExit(); "
        "exit $p.ExitCode";
    return "$p = Start-Process -FilePath 'powershell.exe' -ArgumentList " +
           ps_literal(std::string(powershell) + encoded_command(inner)) +
           " -Verb RunAs -Wait -PassThru; exit $p.ExitCode";
}

// A file of the game folder, below the installation root.
std::string in_game_folder(std::string_view name)
{
    return std::string(game_folder_suffix) + std::string(name);
}

}  // namespace

std::string encoded_command(std::string_view utf8) { return base64(utf16le(utf8)); }

std::string_view association_notice_line()
{
    static const std::string line = std::string(powershell) + encoded_command(notice_command) + " >nul 2>&1";
    return line;
}

std::string config_script(const ConfigInput& in)
{
    const bool user = in.scope == Scope::user;
    const std::string classes(user ? user_classes_key : classes_key);
    const std::string key(user ? user_uninstall_key : uninstall_key);
    const std::string quoted_root = double_percent(in.root);     // inside "..."
    // Between \" pairs, outside quotes: the command lines.
    const std::string unquoted_root = escape_unquoted(in.command_root.empty() ? in.root : in.command_root);
    const std::string link = double_percent(in.desktop) + "\\Qirn.lnk";
    const std::string game = join_root(quoted_root, game_suffix);
    const std::string folder = join_root(quoted_root, game_folder_suffix);
    const std::string log = double_percent(in.log);

    std::string text;
    const auto line = [&text](std::string_view l) {
        text += l;
        text += "\r\n";
    };
    // A line of the log, when there is one.
    const auto note = [&](std::string_view what) {
        if (!log.empty()) line(">>\"" + log + "\" echo Config.bat: " + std::string(what));
    };
    // A command that must succeed: the script stops at the first that fails. Its status is
    // read on a line of its own: wine's command processor runs what follows "||" and "&&" whatever
    // the status.
    const auto must = [&line](std::string_view command) {
        line(std::string(command) + " >nul 2>&1");
        line("if errorlevel 1 goto failed");
    };
    const auto step = [&line](std::string_view what) { line("set \"qirn_step=" + std::string(what) + "\""); };
    // One value of the uninstall entry: a string unless a type is given.
    const auto entry = [&](std::string_view name, std::string_view type, const std::string& data) {
        must("reg add \"" + key + "\" /v " + std::string(name) + (type.empty() ? "" : " /t " + std::string(type)) +
             " /d \"" + data + "\" /f");
    };

    line("@echo off");
    line("setlocal EnableExtensions DisableDelayedExpansion");
    if (user) line(user_scope_line);
    line("echo " + std::string(started_line));
    note("started in \"" + folder + "\"");
    if (!user) {
        // Without administrator rights: the same script again, with them, and its status.
        line("net session >nul 2>&1");
        line("if not errorlevel 1 goto rights");
        note("asking for administrator rights");
        line(std::string(powershell) + encoded_command(elevation_command(in.game_folder, "Config.bat")) +
             " >nul 2>&1");
        line("set \"qirn_status=%errorlevel%\"");
        // Its status 0 counts once the entry names this folder: a copy that never ran (no rights
        // given, a PowerShell that did nothing) leaves the entry as it was.
        line("if not \"%qirn_status%\"==\"0\" goto elevated");
        line("reg query \"" + key + "\" /v InstallLocation 2>nul | find /i \"" + folder + "\" >nul");
        line("if errorlevel 1 set \"qirn_status=1\"");
        line(":elevated");
        note("the copy with administrator rights ended with status %qirn_status%");
        line("if not \"%qirn_status%\"==\"0\" echo qirn: Config.bat did not finish with administrator rights "
             "(status %qirn_status%) 1>&2");
        line("exit /b %qirn_status%");
        line(":rights");
    }
    step("the file type .mma");
    must("reg add \"" + classes + "\\.mma\" /ve /d \"MmaFile\" /f");
    must("reg add \"" + classes + "\\MmaFile\" /ve /d \"MMA Format File\" /f");
    must("reg add \"" + classes + "\\MmaFile\\DefaultIcon\" /ve /d \"" +
         join_root(quoted_root, in_game_folder(icon_in_game_folder)) + "\" /f");
    must("reg add \"" + classes + "\\MmaFile\\shell\\open\\command\" /ve /d \"\\\"" +
         join_root(unquoted_root, game_suffix) + "\\\" \\\"%%1\\\"\" /f");
    note("registered the file type .mma");
    // The entry in the system's list of programs, from which the user removes the game.
    step("the entry in the list of programs");
    entry("DisplayName", "", "Qirn");
    entry("DisplayVersion", "", std::string(version));
    entry("Publisher", "", "Qirn");
    entry("DisplayIcon", "", game);
    entry("InstallLocation", "", folder);
    entry("EstimatedSize", "REG_DWORD", std::to_string(in.size_kib));
    entry("NoModify", "REG_DWORD", "1");
    entry("NoRepair", "REG_DWORD", "1");
    entry("UninstallString", "",
          "\\\"" + join_root(unquoted_root, in_game_folder(uninstall_in_game_folder)) + "\\\"");
    note("entered the game in the list of programs");
    // Real shell links, made by Windows Script Host: one in the Start menu, which the script asks
    // the shell for (its folder 23, the all-users programs, or 2, the user's), and one on the
    // desktop. The paths travel as arguments, so the script file
    // itself is plain ASCII whatever the folders are called. It ends with 10 only when it ran to
    // its last statement and both links are there.
    step("the links (the temporary folder cannot be written)");
    line("if not exist \"%TEMP%\\\" goto failed");
    line(std::string("echo On Error Resume Next : Set a = WScript.Arguments : Set w = CreateObject(\"WScript.Shell\") : "
                     "Set f = CreateObject(\"Scripting.FileSystemObject\") : e = False : "
                     "For Each p In Array(CreateObject(\"Shell.Application\").Namespace(") +
         (user ? "2" : "23") +
         ").Self.Path + \"\\Qirn.lnk\", a(0)) : Err.Clear : "
         "Set s = w.CreateShortcut(p) : s.TargetPath = a(1) : s.WorkingDirectory = a(2) : s.Save : "
         "e = e Or Not (Err.Number = 0) Or Not f.FileExists(p) : Next : WScript.Quit 10 + Abs(CInt(e)) "
         "> \"%TEMP%\\qirn-link.vbs\"");
    line("if not exist \"%TEMP%\\qirn-link.vbs\" goto failed");
    step("the links");
    line("cscript //nologo \"%TEMP%\\qirn-link.vbs\" \"" + link + "\" \"" + game + "\" \"" + folder +
         "\" >nul 2>&1");
    line("if errorlevel 11 goto failed");
    line("if not errorlevel 10 goto failed");
    line("del \"%TEMP%\\qirn-link.vbs\"");
    note("made the links on the desktop and in the Start menu");
    // Who made the desktop link, for the removals: both scopes share it.
    step("the record of the desktop link's owner");
    must("reg add \"" + std::string(user ? user_link_record_key : link_record_key) + "\" /v " +
         std::string(link_record_value) + " /d \"" + folder + "\" /f");
    if (!user) line("reg delete \"" + std::string(user_link_record_key) + "\" /f >nul 2>&1");
    note("recorded \"" + folder + "\" as the owner of the desktop link");
    line(association_notice_line());
    // The older versions' files, now that this one is registered in their place. A file that
    // cannot go (its game runs) stays; the new version works without it.
    for (const OlderVersion& old : in.older) {
        const std::string there = join_root(quoted_root, old.folder);
        std::string files;
        for (const std::string& f : old.files)
            files += (files.empty() ? "" : " ") + f;
        std::string folders;
        for (const std::string& f : old.folders)
            folders += (folders.empty() ? "" : " ") + f;
        if (!files.empty()) line("for %%f in (" + files + ") do del /f /q \"" + there + "\\%%f\" >nul 2>&1");
        if (!folders.empty()) line("for %%d in (" + folders + ") do rd \"" + there + "\\%%d\" >nul 2>&1");
        line("del /f /q \"" + there + "\\Uninstall.bat\" >nul 2>&1");
        line("rd \"" + there + "\" >nul 2>&1");
        note("removed the files of Qirn " + old.version);
    }
    note("done");
    line("exit /b 0");
    line(":failed");
    line("del \"%TEMP%\\qirn-link.vbs\" >nul 2>&1");
    note("FAILED: %qirn_step%");
    line("echo qirn: Config.bat failed: %qirn_step% 1>&2");
    line("exit /b 1");
    return text;
}

std::optional<std::array<unsigned, 3>> parse_version(std::string_view text)
{
    std::array<unsigned, 3> parts{};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 6)
            value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
        if (digits == 0) return std::nullopt;
        parts[i] = value;
        text.remove_prefix(digits);
        if (i < 2) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) return std::nullopt;
    return parts;
}

namespace {

// The words between "(" and ")" of the first line that starts with `head` and has `tail` after
// the list.
std::optional<std::vector<std::string>> listed(std::string_view text, std::string_view head, std::string_view tail)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(at, end - at);
        at = end + 1;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (l.rfind(head, 0) != 0) continue;
        l.remove_prefix(head.size());
        const std::size_t close = l.find(')');
        if (close == std::string_view::npos || l.substr(close + 1, tail.size()) != tail) return std::nullopt;
        std::vector<std::string> words;
        std::string_view list = l.substr(0, close);
        while (!list.empty()) {
            const std::size_t blank = list.find(' ');
            const std::string_view word = list.substr(0, blank);
            if (!word.empty()) words.emplace_back(word);
            if (blank == std::string_view::npos) break;
            list.remove_prefix(blank + 1);
        }
        return words;
    }
    return std::nullopt;
}

// A name below the game folder that stays below it: letters, digits, '.', '-', '_' and
// separators, no empty, "." or ".." part.
bool stays_below(std::string_view name)
{
    if (name.empty() || name.front() == '\\' || name.back() == '\\') return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view(".-_\\").find(c) == std::string_view::npos)
            return false;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = name.find('\\', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::optional<OlderVersion> own_files_of(std::string_view uninstall_text)
{
    auto files = listed(uninstall_text, "for %%f in (", " do del /f /q \"%~sdp0%%f\"");
    auto folders = listed(uninstall_text, "for %%d in (", " do rd \"%~sdp0%%d\"");
    if (!files || !folders || files->empty()) return std::nullopt;
    for (const auto* list : {&*files, &*folders})
        for (const std::string& name : *list)
            if (!stays_below(name)) return std::nullopt;
    OlderVersion old;
    old.files = std::move(*files);
    old.folders = std::move(*folders);
    return old;
}

std::optional<std::string> command_line_form(const std::optional<std::string>& script_form,
                                             const std::optional<std::string>& short_script_form)
{
    for (const std::optional<std::string>& form : {script_form, short_script_form})
        if (form && !form->empty() && std::count(form->begin(), form->end(), '%') < 2) return form;
    return std::nullopt;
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
