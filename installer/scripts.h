// Paths and script texts of an installation: pure functions of the installation root and the
// desktop path, so that they are the same on every system and can be tested anywhere.
#pragma once

#include "catalogue.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace installer {

// The root followed by a suffix that begins with a backslash. A root that already ends in a
// backslash (a drive's root folder, "C:\") does not get a second one: with the long-path form
// of a name, "C:\\x" would name no file.
std::string join_root(std::string_view root, std::string_view suffix);

// The key of the game's entry in the system's list of installed programs.
inline constexpr std::string_view uninstall_key =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qirn";

// The text of Config.bat, each line ended by CR LF. `root` and `desktop` are given as the command
// processor is to read them (in its code page, see script_form), and are written so that it
// reads them back unchanged. `size_kib` is the installed size for the uninstall entry.
std::string config_script(std::string_view root, std::string_view desktop, std::uint32_t size_kib);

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
