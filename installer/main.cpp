// The installer: asks for a folder, writes the game folder there from the carried payload,
// writes Config.bat and starts it. It shows nothing; the exit status is its only outcome.
#include "catalogue.h"
#include "payload.h"
#include "scripts.h"

#include <system.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// Exit statuses.
constexpr int status_installed = 0;
constexpr int status_cancelled = 1;
constexpr int status_unnameable_folder = 2;  // no batch script could name the folder; nothing written
constexpr int status_write_failed = 3;       // a file could not be written completely
constexpr int status_not_started = 4;        // files written, but Config.bat could not be started

std::string getInstallationPath() { return sys::pick_folder(sys::PickerVariant::installer); }

std::string getDesktopPath() { return sys::desktop_path(); }

void createDirectory(const std::string& path) { sys::create_directories(path); }

// Writes the whole buffer and closes the file; false unless every byte reached it.
bool writeFile(const std::string& path, const unsigned char* data, std::size_t size)
{
    sys::File file = sys::open_file(path, "wb");
    if (!file) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
    return std::fclose(file.release()) == 0 && written;
}

std::optional<std::string> scriptForm(const std::string& path, std::size_t longestSuffix)
{
    if (path.empty()) return std::string{};
    return installer::script_form(path, {sys::to_console_code_page, sys::short_path}, longestSuffix);
}

}  // namespace

int main()
{
    sys::hide_console();

    const std::string installPath = getInstallationPath();
    if (installPath.empty()) return status_cancelled;

    // Both folders must have a name that the script's reader spells the same way; otherwise
    // refuse before anything is written.
    const std::string desktop = getDesktopPath();
    const std::optional<std::string> scriptRoot = scriptForm(installPath, installer::longest_script_suffix);
    const std::optional<std::string> scriptDesktop = scriptForm(desktop, sizeof "\\Qirn.lnk" - 1);
    if (!scriptRoot || !scriptDesktop) return status_unnameable_folder;

    for (std::string_view suffix : installer::directory_suffixes)
        createDirectory(installer::join_root(installPath, suffix));

    for (const installer::PayloadItem& item : installer::payload_items())
        if (!writeFile(installer::join_root(installPath, item.suffix), item.data, item.size))
            return status_write_failed;

    // Written fresh each time: appended to an old copy, the old copy's last line would end the
    // command processor before the new text ran.
    const std::string configPath = installer::join_root(installPath, installer::config_suffix);
    const std::string script = installer::config_script(*scriptRoot, *scriptDesktop);
    if (!writeFile(configPath, reinterpret_cast<const unsigned char*>(script.data()), script.size()))
        return status_write_failed;

    // The command processor starts in the game folder and finds the script there by its plain
    // name: a folder name never passes through its command-line parser, where '%' could expand.
    // The folder's short form comes first, so that the script's full path stays within the
    // command processor's 260 characters below a long root.
    const std::string gameFolder = installer::join_root(installPath, installer::game_folder_suffix);
    const std::string shortFolder = sys::short_path(gameFolder);
    if (!(!shortFolder.empty() && sys::change_directory(shortFolder)) && !sys::change_directory(gameFolder))
        return status_not_started;
    if (!sys::start_shell_command("start /b \"\" \"Config.bat\"")) return status_not_started;

    sys::hide_console();
    return status_installed;
}
