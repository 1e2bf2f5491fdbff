// The payload catalogue: what the installer writes, where, and in which order. Pure data, shared
// by the Windows run and the native tests.
#pragma once

#include <array>
#include <string_view>

namespace installer {

// The game folder, below the installation root.
inline constexpr std::string_view game_folder_suffix = "\\qirn-3.0.5";

// The directories created before the writes, in this order. The game folder and other_image
// come into being as missing parents of the first one.
inline constexpr std::array<std::string_view, 4> directory_suffixes = {
    "\\qirn-3.0.5\\other_image\\road",
    "\\qirn-3.0.5\\other_image\\wait",
    "\\qirn-3.0.5\\role",
    "\\qirn-3.0.5\\Icon",
};

struct CatalogueEntry {
    std::string_view array_name;  // the generated array; NAME_size is its length
    std::string_view suffix;      // appended to the installation root
};

// The fifteen carried files in the order of the writes.
inline constexpr std::array<CatalogueEntry, 15> catalogue = {{
    {"bg_png", "\\qirn-3.0.5\\other_image\\bg.png"},
    {"road_r_g_png", "\\qirn-3.0.5\\other_image\\road\\r_g.png"},
    {"road_r_s_png", "\\qirn-3.0.5\\other_image\\road\\r_s.png"},
    {"wait_wait1_png", "\\qirn-3.0.5\\other_image\\wait\\wait1.png"},
    {"wait_wait2_png", "\\qirn-3.0.5\\other_image\\wait\\wait2.png"},
    {"wait_wait3_png", "\\qirn-3.0.5\\other_image\\wait\\wait3.png"},
    {"wait_wait4_png", "\\qirn-3.0.5\\other_image\\wait\\wait4.png"},
    {"role_left_png", "\\qirn-3.0.5\\role\\role-left.png"},
    {"role_on_png", "\\qirn-3.0.5\\role\\role-on.png"},
    {"role_under_png", "\\qirn-3.0.5\\role\\role-under.png"},
    {"role_right_png", "\\qirn-3.0.5\\role\\role-right.png"},
    {"fif_png", "\\qirn-3.0.5\\other_image\\fif.png"},
    {"logo_ico", "\\qirn-3.0.5\\Icon\\logo.ico"},
    {"qirn_3_0_5_exe", "\\qirn-3.0.5\\qirn-3.0.5.exe"},
    {"Uninstall_bat", "\\qirn-3.0.5\\Uninstall.bat"},
}};

// The integration script, written after the catalogue.
inline constexpr std::string_view config_suffix = "\\qirn-3.0.5\\Config.bat";

}  // namespace installer
