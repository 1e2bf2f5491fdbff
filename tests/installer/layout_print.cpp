// Prints what the installer writes and where, for one installation root: the folders it creates,
// the carried files with their targets, and the text of Config.bat. The version test compares
// this output between builds configured with different versions.
#include "catalogue.h"
#include "scripts.h"

#include <iostream>
#include <string>

int main()
{
    const std::string root = "C:\\Games";
    std::cout << "version " << installer::version << '\n'
              << "folder " << installer::join_root(root, installer::game_folder_suffix) << '\n'
              << "game " << installer::join_root(root, installer::game_suffix) << '\n'
              << "longest script suffix " << installer::longest_script_suffix << '\n';
    for (std::string_view d : installer::directory_suffixes)
        std::cout << "create " << installer::join_root(root, d) << '\n';
    for (const auto& entry : installer::catalogue)
        std::cout << "write " << entry.array_name << ' ' << installer::join_root(root, entry.suffix) << '\n';
    std::cout << "write " << installer::join_root(root, installer::config_suffix) << '\n';
    installer::ConfigInput config;
    const std::string folder = installer::join_root(root, installer::game_folder_suffix);
    config.root = root;
    config.desktop = "C:\\Users\\me\\Desktop";
    config.game_folder = folder;
    config.size_kib = 16501;
    std::cout << installer::config_script(config);
    return 0;
}
