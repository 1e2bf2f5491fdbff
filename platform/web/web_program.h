// What a program on the browser backend defines for it, once (game/web does): where the program
// lies among the page's files, which of the files it writes reach the browser as downloads,
// since a page has no folder to write to, and what a file without a name is called.
//
// Owned by: the program. Read by the browser backend on the page's one thread.
#pragma once

#include "geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace plat::web {

// The program's own path (sys::program_path). Its folder holds the files the page preloads, and
// is the folder that sys::pick_folder answers without asking.
extern const char* const program_file;

// The name of the download that a file written (mode "w" or "a") at `path` becomes, or nullopt
// for an ordinary file among the page's. The download holds what was written once the file is
// closed.
std::optional<std::string> download_name(std::string_view path);

// The name of a file that has none the browser would keep (an empty one, or one the browser
// drops): a save's download, and a file handed to the page (glue.js asks for it).
extern const char* const unnamed_file;

// The part of the picture a phone shows (the page leaves the rest out, where the program's actions
// are the page's own buttons instead), and the part of it where a screen of the program's own
// writes its texts: on a touch screen the page covers that with the texts said, in a readable
// size, leaving the screen's own buttons outside it to be tapped. Canvas pixels.
extern const Rect phone_view;
extern const Rect screen_text_area;
// Where such a screen has its "Back" button: the page's own Back, a button in its accessibility
// tree for the keyboard and screen readers, clicks there.
extern const Point screen_back;

}  // namespace plat::web
