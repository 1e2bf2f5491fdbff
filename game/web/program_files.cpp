// Where the game lies among the page's files, and its saves as downloads (web_program.h).
#include "web_program.h"

namespace plat::web {

// QIRN_WEB_FOLDER is where game/web/CMakeLists.txt preloads the pictures.
const char* const program_file = QIRN_WEB_FOLDER "/qirn";

const char* const unnamed_file = "labyrinth.mma";

// The board with the "S" and "F" labels; the side bar stays out.
const Rect phone_view{0, 0, 800, 800};
// The rules and about texts and the finish's lines are above the screens' "Back" (y 720 and on).
const Rect screen_text_area{0, 0, 800, 710};
// The middle of the screens' "Back" (50 ... 150, 720 ... 780).
const Point screen_back{100, 750};

// Saving writes "<folder>/<name>.mma" into the folder that pick_folder gave, the game's own: such
// a file becomes a download named "<name>.mma" (a name with separators too: the browser makes
// them part of the file's name). The browser drops blanks and dots at the front of a name, so an
// empty name (or one of blanks and dots only) would come out as "mma", which no longer reads as
// a labyrinth: such a save is named unnamed_file.
std::optional<std::string> download_name(std::string_view path)
{
    constexpr std::string_view folder = QIRN_WEB_FOLDER "/", extension = ".mma";
    if (!path.starts_with(folder) || !path.ends_with(extension)) return std::nullopt;
    const std::string_view name = path.substr(folder.size());
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    if (stem.find_first_not_of(" .") == std::string_view::npos) return unnamed_file;
    return std::string(name);
}

}  // namespace plat::web
