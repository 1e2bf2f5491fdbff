// The installer: asks for a folder (or takes it from "/S /D=<folder>"), writes the game folder
// there from the carried payload, writes Config.bat and starts it. The files are put in place all
// at once or not at all (StagedInstall): a failed run leaves the disk as it was. The exit status
// is its outcome; the dialog run also tells the user in a box why it failed.
#include "arguments.h"
#include "catalogue.h"
#include "payload.h"
#include "scripts.h"
#include "staged_install.h"

#include <installer_system.h>
#include <system.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Exit statuses.
constexpr int status_installed = 0;
constexpr int status_cancelled = 1;          // no folder chosen, or Cancel while the game ran
constexpr int status_unnameable_folder = 2;  // no batch script could name the folder; nothing written
constexpr int status_write_failed = 3;       // a file could not be written or replaced; nothing changed
constexpr int status_not_started = 4;        // files in place, but Config.bat could not be started
constexpr int status_bad_argument = 5;       // a command line other than none or "/S /D=<folder>"

constexpr std::string_view box_caption = "Qirn setup";
constexpr std::string_view running_text = "Qirn is running from this folder. Close it and press Retry.";

// The file system as the installation sees it, through the wide Windows calls.
class WindowsFiles final : public installer::FileSystem {
public:
    bool exists(const std::string& path) override { return sys::file_exists(path); }
    bool folder_exists(const std::string& path) override { return sys::folder_exists(path); }
    bool make_folder(const std::string& path) override { return sys::make_folder(path); }
    bool remove_empty_folder(const std::string& path) override { return sys::remove_empty_folder(path); }
    bool write(const std::string& path, std::span<const unsigned char> bytes) override
    {
        return sys::write_whole_file(path, bytes);
    }
    bool move(const std::string& from, const std::string& to) override { return sys::move_path(from, to); }
    bool remove(const std::string& path) override { return sys::remove_file(path); }
    Replace can_replace(const std::string& path) override
    {
        switch (sys::write_access(path)) {
        case sys::WriteAccess::possible: return Replace::possible;
        case sys::WriteAccess::in_use: return Replace::in_use;
        case sys::WriteAccess::refused: break;
        }
        return Replace::refused;
    }
};

std::string getInstallationPath() { return sys::pick_folder(sys::PickerVariant::installer); }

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

std::span<const unsigned char> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

class Run {
public:
    explicit Run(bool interactive) : interactive_(interactive) {}

    // Ends the run with `status`; the dialog run first says why in a box.
    int fail(int status, std::string_view why) const
    {
        if (interactive_) sys::message_box(why, box_caption, sys::MB_OK | sys::MB_ICONERROR);
        return status;
    }

    // Waits until no target is held by a running program: the dialog run asks the user to close
    // the game (Retry) or to give up (Cancel); the unattended run gives up at once.
    // nullopt when every target can be replaced, else the status to end with.
    std::optional<int> waitUntilReplaceable(installer::FileSystem& fs, const std::vector<std::string>& targets) const
    {
        for (;;) {
            const std::optional<installer::Blocked> blocked = installer::first_blocked(fs, targets);
            if (!blocked) return std::nullopt;
            if (blocked->reason != installer::FileSystem::Replace::in_use)
                return fail(status_write_failed,
                            "Qirn could not be installed: the file " + blocked->path +
                                " cannot be replaced. Nothing was changed.");
            if (!interactive_) return status_write_failed;
            if (sys::message_box(running_text, box_caption, sys::MB_RETRYCANCEL | sys::MB_ICONEXCLAMATION) !=
                sys::IDRETRY)
                return status_cancelled;
        }
    }

private:
    bool interactive_;
};

const std::string write_failed_text =
    "Qirn could not be installed: a file could not be written completely (the drive may be full). "
    "Nothing was changed.";

}  // namespace

int main()
{
    sys::hide_console();

    const installer::SetupRequest setup = request();
    if (setup.mode == installer::SetupRequest::Mode::bad_argument) return status_bad_argument;
    const bool unattended = setup.mode == installer::SetupRequest::Mode::unattended;
    const Run run(!unattended);

    const std::string installPath = unattended ? setup.folder : getInstallationPath();
    if (installPath.empty()) return status_cancelled;

    WindowsFiles files;
    installer::StagedInstall install(files);

    // The desktop may have been moved to a folder that does not exist: it is made, as the system
    // makes its known folders, so that the link lands there. Removed again if the run fails.
    const std::string desktop = sys::desktop_folder_path();
    const std::vector<std::string> madeDesktop = desktop.empty() ? std::vector<std::string>{} : missingFolders(desktop);
    if (!madeDesktop.empty()) {
        sys::create_desktop_folder();
        install.adopt_made_folders(madeDesktop);
    }

    // Both folders must have a name that the script's reader spells the same way; otherwise
    // refuse before anything is written.
    const std::optional<std::string> scriptDesktop = scriptForm(desktop, sizeof "\\Qirn.lnk" - 1);
    if (!scriptDesktop)
        return run.fail(status_unnameable_folder,
                        "Qirn cannot be installed: the setup script cannot name your desktop folder " + desktop + ".");

    // A folder given on the command line may not exist yet. It is made first, so that it has a
    // short name where the script needs one, and removed again if the run fails.
    const std::vector<std::string> made = unattended ? missingFolders(installPath) : std::vector<std::string>{};
    if (!made.empty()) sys::create_directories(installPath);
    install.adopt_made_folders(made);
    const std::optional<std::string> scriptRoot = scriptForm(installPath, installer::longest_script_suffix);
    if (!scriptRoot)
        return run.fail(status_unnameable_folder,
                        "Qirn cannot be installed in " + installPath +
                            ": the setup script cannot name this folder. Please choose another one.");

    const std::string configPath = installer::join_root(installPath, installer::config_suffix);
    std::vector<std::string> targets;
    for (const installer::PayloadItem& item : installer::payload_items())
        targets.push_back(installer::join_root(installPath, item.suffix));
    targets.push_back(configPath);

    // A running game is found before anything is written.
    if (const std::optional<int> status = run.waitUntilReplaceable(files, targets)) return *status;

    for (std::string_view suffix : installer::directory_suffixes)
        if (!install.make_folder(installer::folder_and_parents(installer::join_root(installPath, suffix))))
            return run.fail(status_write_failed, write_failed_text);

    std::uint64_t installedBytes = 0;
    for (const installer::PayloadItem& item : installer::payload_items()) {
        if (!install.stage(installer::join_root(installPath, item.suffix), {item.data, item.size}))
            return run.fail(status_write_failed, write_failed_text);
        installedBytes += item.size;
    }

    // Written fresh each time: appended to an old copy, the old copy's last line would end the
    // command processor before the new text ran.
    // The installed size counts the script too; its own number hardly moves its length.
    std::string script = installer::config_script(*scriptRoot, *scriptDesktop, kibibytes(installedBytes));
    script = installer::config_script(*scriptRoot, *scriptDesktop, kibibytes(installedBytes + script.size()));
    if (!install.stage(configPath, bytesOf(script))) return run.fail(status_write_failed, write_failed_text);

    // The game may have been started while the files were written: checked again just before
    // they replace the old ones.
    if (const std::optional<int> status = run.waitUntilReplaceable(files, targets)) return *status;
    if (!install.commit()) return run.fail(status_write_failed, write_failed_text);
    install.keep();

    // The command processor starts in the game folder and finds the script there by its plain
    // name: a folder name never passes through its command-line parser, where '%' could expand.
    // The folder is named by its short form only when the script's full path would pass the
    // command processor's 260 characters otherwise (wine could not start a program in a folder
    // named by its short form on a drive other than C:).
    const std::string gameFolder = installer::join_root(installPath, installer::game_folder_suffix);
    const std::string notStartedText = "The files of Qirn are in place, but its setup script could not be started. "
                                       "Run Config.bat in " +
                                       gameFolder + " to finish the installation.";
    const std::string shortFolder = sys::short_path(gameFolder);
    const bool fits = gameFolder.size() + sizeof "\\Config.bat" <= 260;
    bool inFolder = false;
    for (const std::string& folder : fits ? std::vector{gameFolder, shortFolder} : std::vector{shortFolder, gameFolder})
        if (!inFolder && !folder.empty()) inFolder = sys::change_directory(folder);
    if (!inFolder || !sys::start_shell_command("start /b \"\" \"Config.bat\""))
        return run.fail(status_not_started, notStartedText);

    sys::hide_console();
    return status_installed;
}
