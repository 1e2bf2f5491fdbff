// The installer: asks for a folder (or takes it from "/S /D=<folder>"), writes the game folder
// there from the carried payload, writes Config.bat and starts it. It shows nothing but the folder
// dialog; the exit status is its only outcome.
#include "arguments.h"
#include "catalogue.h"
#include "payload.h"
#include "scripts.h"

#include <installer_system.h>
#include <system.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Exit statuses.
constexpr int status_installed = 0;
constexpr int status_cancelled = 1;
constexpr int status_unnameable_folder = 2;  // no batch script could name the folder; nothing written
constexpr int status_write_failed = 3;       // a file could not be written completely
constexpr int status_not_started = 4;        // files written, but Config.bat could not be started
constexpr int status_bad_argument = 5;       // a command line other than none or "/S /D=<folder>"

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

installer::SetupRequest request()
{
    const std::optional<std::string> line = sys::command_line();
    if (!line) return {installer::SetupRequest::Mode::bad_argument, {}};
    return installer::parse_command_line(*line);
}

// The folder and those of its parents that do not exist yet, deepest first.
std::vector<std::string> missingFolders(const std::string& folder)
{
    std::vector<std::string> missing;
    for (std::string& f : installer::folder_and_parents(folder)) {
        if (sys::folder_exists(f)) break;
        missing.push_back(std::move(f));
    }
    return missing;
}

std::uint32_t kibibytes(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + 1023) / 1024); }

}  // namespace

int main()
{
    sys::hide_console();

    const installer::SetupRequest setup = request();
    if (setup.mode == installer::SetupRequest::Mode::bad_argument) return status_bad_argument;
    const bool unattended = setup.mode == installer::SetupRequest::Mode::unattended;

    const std::string installPath = unattended ? setup.folder : getInstallationPath();
    if (installPath.empty()) return status_cancelled;

    // Both folders must have a name that the script's reader spells the same way; otherwise
    // refuse before anything is written.
    const std::string desktop = getDesktopPath();
    const std::optional<std::string> scriptDesktop = scriptForm(desktop, sizeof "\\Qirn.lnk" - 1);
    if (!scriptDesktop) return status_unnameable_folder;

    // A folder given on the command line may not exist yet. It is made first, so that it has a
    // short name where the script needs one, and removed again if it is refused.
    const std::vector<std::string> made =
        unattended ? missingFolders(installPath) : std::vector<std::string>{};
    if (!made.empty()) createDirectory(installPath);
    const std::optional<std::string> scriptRoot = scriptForm(installPath, installer::longest_script_suffix);
    if (!scriptRoot) {
        for (const std::string& folder : made)
            sys::remove_empty_folder(folder);
        return status_unnameable_folder;
    }

    for (std::string_view suffix : installer::directory_suffixes)
        createDirectory(installer::join_root(installPath, suffix));

    std::uint64_t installedBytes = 0;
    for (const installer::PayloadItem& item : installer::payload_items()) {
        if (!writeFile(installer::join_root(installPath, item.suffix), item.data, item.size))
            return status_write_failed;
        installedBytes += item.size;
    }

    // Written fresh each time: appended to an old copy, the old copy's last line would end the
    // command processor before the new text ran.
    const std::string configPath = installer::join_root(installPath, installer::config_suffix);
    // The installed size counts the script too; its own number hardly moves its length.
    std::string script = installer::config_script(*scriptRoot, *scriptDesktop, kibibytes(installedBytes));
    script = installer::config_script(*scriptRoot, *scriptDesktop, kibibytes(installedBytes + script.size()));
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
