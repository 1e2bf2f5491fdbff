// The installer's command line. Without arguments it asks for a folder; "/S /D=<folder>" installs
// into that folder without asking. As other installers take it, the folder comes last and is not
// quoted: everything after "/D=" to the end of the line is the folder, blanks included. Before
// it, "/CURRENTUSER" installs for the current user only (with /S and no /D=, into the user's own
// programs folder) and "/LOG=<file>" writes a log (the file quoted when it holds blanks).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace installer {

struct SetupRequest {
    enum class Mode { dialog, unattended, bad_argument };
    Mode mode = Mode::dialog;
    std::string folder;  // the installation root for an unattended install, backslashes only;
                         // "" with current_user: the user's own programs folder
    bool current_user = false;
    std::string log;  // the log file, absolute; "" for none
};

// `line` is the whole command line as the process got it (the program first), in UTF-8.
// The switches are taken in either case. The folder must be absolute (a drive's folder or a
// share) and a name that Windows keeps as written: no quote, wildcard or control character, no
// empty, "." or ".." part, no part that ends in a dot or blank. Forward slashes are taken as
// backslashes; separators at the end are dropped, except after a drive ("C:\").
SetupRequest parse_command_line(std::string_view line);

// The folder and each of its parents that can be created, deepest first: "C:\a\b" gives
// "C:\a\b" and "C:\a"; a drive's root folder and a share are not among them.
std::vector<std::string> folder_and_parents(std::string_view folder);

}  // namespace installer
