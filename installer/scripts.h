// Paths and script texts of an installation: pure functions of the installation root and the
// desktop path, so that they are the same on every system and can be tested anywhere.
#pragma once

#include "catalogue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// The root followed by a suffix that begins with a backslash. A root that already ends in a
// backslash (a drive's root folder, "C:\") does not get a second one: with the long-path form
// of a name, "C:\\x" would name no file.
std::string join_root(std::string_view root, std::string_view suffix);

// Who an installation is for: every user (registered under HKLM and HKCR, which needs
// administrator rights) or the current user only (under HKCU, no elevation).
enum class Scope { machine, user };

// The key of the game's entry in the system's list of installed programs, for each scope.
inline constexpr std::string_view uninstall_key =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qirn";
inline constexpr std::string_view user_uninstall_key =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qirn";
// Where the file type is registered, for each scope.
inline constexpr std::string_view classes_key = "HKCR";
inline constexpr std::string_view user_classes_key = "HKCU\\Software\\Classes";
// Where an installation records that it made the desktop link Qirn.lnk (the value names its game
// folder), for each scope. Both scopes put the link on the same desktop: the user's record, when
// there is one, names the link's owner, else the machine's; a removal deletes the link only when
// that owner is its own folder. A machine install clears the user's record when it makes the link.
inline constexpr std::string_view link_record_key = "HKLM\\Software\\Qirn";
inline constexpr std::string_view user_link_record_key = "HKCU\\Software\\Qirn";
inline constexpr std::string_view link_record_value = "DesktopLink";

// The line of Config.bat that tells Uninstall.bat that the installation is the current user's.
inline constexpr std::string_view user_scope_line = "rem qirn scope: current user";
// What Config.bat prints first, on its standard output: the installer waits for it.
inline constexpr std::string_view started_line = "qirn: Config.bat started";

// What Config.bat is made from. `root`, `desktop` and `log` are given as the command processor is
// to read them (in its code page, see script_form), and are written so that it reads them back
// unchanged. `game_folder` is the game folder in UTF-8, exactly: the elevation carries it to the
// copy with administrator rights in a form that no parser reads. `size_kib` is the installed size
// for the uninstall entry. An empty `log` writes no log.
// An older version of the game beside the one being installed, in the same root: once the new
// one is registered, Config.bat removes the files that the older one's Uninstall.bat names, as
// its own removal would (what the player saved there stays, and so does its folder).
struct OlderVersion {
    std::string version;   // "3.0.4"
    std::string folder;    // its game folder below the root, "\qirn-3.0.4"
    std::vector<std::string> files;    // below that folder, as its Uninstall.bat lists them
    std::vector<std::string> folders;  // deepest first
};

// A version as three numbers; nullopt for anything but "x.y.z" with each part a number.
std::optional<std::array<unsigned, 3>> parse_version(std::string_view text);

// What an Uninstall.bat of this game removes (its file and folder lists), when it is one:
// nullopt for any other text, or for a list with a name that could leave the game folder.
std::optional<OlderVersion> own_files_of(std::string_view uninstall_text);

struct ConfigInput {
    std::string_view root;
    // The root as the two command lines that Config.bat registers name it (the open command and
    // the uninstall entry's): the system hands them to a parser that expands "%name%" (a batch
    // file's path goes through the command processor's command line). "" means `root`.
    std::string_view command_root;
    std::string_view desktop;
    std::string_view game_folder;
    std::uint32_t size_kib = 0;
    Scope scope = Scope::machine;
    std::string_view log;
    std::vector<OlderVersion> older;  // removed after the new version is registered
};

// The text of Config.bat, each line ended by CR LF. Every step is checked: the script ends with
// status 1 at the first that fails (and says which on its standard error and in the log), 0
// once all are done.
std::string config_script(const ConfigInput& in);

// The form of the root for a command line (see ConfigInput::command_root): the first of the
// script form and the short form's script form that holds at most one '%', so that no "%name%"
// can expand; nullopt when neither does.
std::optional<std::string> command_line_form(const std::optional<std::string>& script_form,
                                             const std::optional<std::string>& short_script_form);

// Base64 of the UTF-16LE form of a UTF-8 text: what PowerShell's -EncodedCommand takes.
std::string encoded_command(std::string_view utf8);

// The one line, shared by both scripts, that tells the shell that file-type associations
// changed, so that it picks up the new icon and opener without being restarted.
std::string_view association_notice_line();

// How a folder is named inside a script. The command processor reads a batch file in the
// console's code page, so a folder is written in that code page when every character of it
// has a form there; otherwise its short (8.3) name is used when the volume gives it one and that
// name has such a form. nullopt when neither works: no script could name that folder.
// The short name is also preferred when the folder followed by `longest_suffix` would reach the
// classic 260-character limit, which the command processor and the shell keep to.
struct ScriptPathConverters {
    // UTF-8 to the console code page; nullopt when a character has no exact form there.
    std::function<std::optional<std::string>(const std::string&)> to_console_code_page;
    // The short form of an existing folder, in UTF-8; "" when there is none.
    std::function<std::string(const std::string&)> short_path;
};
std::optional<std::string> script_form(const std::string& utf8_path, const ScriptPathConverters& convert,
                                       std::size_t longest_suffix = 0);

// Files of the game folder that Config.bat names besides the game, below that folder.
inline constexpr std::string_view icon_in_game_folder = "\\Icon\\logo.ico";
inline constexpr std::string_view uninstall_in_game_folder = "\\Uninstall.bat";

// The longest path that a script names below the installation root.
inline constexpr std::size_t longest_script_suffix =
    std::max({game_suffix.size(), game_folder_suffix.size() + icon_in_game_folder.size(),
              game_folder_suffix.size() + uninstall_in_game_folder.size()});

}  // namespace installer
