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

#include <array>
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
constexpr int status_newer_installed = 6;    // a newer version is in this folder; nothing written

constexpr std::string_view box_caption = "Qirn setup";
constexpr std::string_view running_text = "Qirn is running from this folder. Close it and press Retry.";

// The file system as the installation sees it, through the wide Windows calls. It keeps why the
// first change that failed did, for the message.
class WindowsFiles final : public installer::FileSystem {
public:
    bool exists(const std::string& path) override { return sys::file_exists(path); }
    bool folder_exists(const std::string& path) override { return sys::folder_exists(path); }
    bool make_folder(const std::string& path) override { return kept(sys::make_folder(path)); }
    bool remove_empty_folder(const std::string& path) override { return sys::remove_empty_folder(path); }
    bool write(const std::string& path, std::span<const unsigned char> bytes) override
    {
        return kept(sys::write_whole_file(path, bytes));
    }
    bool move(const std::string& from, const std::string& to) override { return kept(sys::move_path(from, to)); }
    bool remove(const std::string& path) override { return kept(sys::remove_file_patiently(path)); }
    sys::FileError first_error() const { return first_error_; }
    Replace can_replace(const std::string& path) override
    {
        switch (sys::write_access(path)) {
        case sys::WriteAccess::possible: return Replace::possible;
        case sys::WriteAccess::in_use: return Replace::in_use;
        case sys::WriteAccess::refused: break;
        }
        return Replace::refused;
    }

private:
    bool kept(bool done)
    {
        if (!done && first_error_ == sys::FileError::none) first_error_ = sys::last_file_error();
        if (!done && first_error_ == sys::FileError::none) first_error_ = sys::FileError::other;
        return done;
    }
    sys::FileError first_error_ = sys::FileError::none;
};

// Why files could not be put in place, as the user can act on it.
std::string writeFailedText(sys::FileError error, const std::string& folder)
{
    std::string why;
    switch (error) {
    case sys::FileError::disk_full: why = "the drive is full"; break;
    case sys::FileError::no_rights: why = "you have no rights to write in " + folder; break;
    case sys::FileError::in_use: why = "a file in " + folder + " is held by another program"; break;
    case sys::FileError::none:
    case sys::FileError::other: why = "a file could not be written completely in " + folder; break;
    }
    return "Qirn could not be installed: " + why + ". Nothing was changed.";
}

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

std::span<const unsigned char> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::uint32_t kibibytes(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + 1023) / 1024); }


class Run {
public:
    Run(bool interactive, std::string log) : interactive_(interactive), log_(std::move(log)) {}

    // One step and its result for the log: written to the /LOG= file at once (so that a run cut
    // short leaves what it did), and kept for the log that a failed dialog run writes.
    void note(std::string_view step) const
    {
        std::string line = "qirn-setup: " + std::string(step) + "\r\n";
        kept_ += line;
        if (!log_.empty()) sys::append_to_file(log_, bytesOf(line));
    }
    const std::string& log() const { return log_; }

    // Ends the run with `status`; the dialog run first says why in a box. Without a /LOG= file,
    // a failed dialog run leaves its log in the folder for temporary files and names it.
    int fail(int status, std::string_view why) const
    {
        note("FAILED: " + std::string(why));
        note("ended with status " + std::to_string(status));
        if (!interactive_) return status;
        std::string text(why);
        std::string log = log_;
        if (log.empty()) {
            if (const std::string temp = sys::temp_folder(); !temp.empty()) {
                log = temp + "\\qirn-setup.log";
                if (!sys::write_whole_file(log, bytesOf(kept_))) log.clear();
            }
        }
        if (!log.empty()) text += "\n\nWhat the setup did is in its log, " + log + ".";
        sys::message_box(text, box_caption, sys::MB_OK | sys::MB_ICONERROR);
        return status;
    }

    // Waits until no target is held by a running program: the dialog run asks the user to close
    // the game (Retry) or to give up (Cancel); the unattended run gives up at once.
    // nullopt when every target can be replaced, else the status to end with.
    std::optional<int> waitUntilReplaceable(installer::FileSystem& fs, const std::vector<std::string>& targets) const
    {
        for (int refusals = 0;;) {
            const std::optional<installer::Blocked> blocked = installer::first_blocked(fs, targets);
            if (!blocked) return std::nullopt;
            // A program that has just ended may keep its executable refused for a moment.
            if (blocked->reason == installer::FileSystem::Replace::refused && ++refusals < 20) {
                sys::sleep_ms(100);
                continue;
            }
            if (blocked->reason != installer::FileSystem::Replace::in_use)
                return fail(status_write_failed,
                            "Qirn could not be installed: the file " + blocked->path +
                                " cannot be replaced (a folder stands there, or you have no rights to it). "
                                "Nothing was changed.");
            // The game's own executable is held only while it runs; any other file is held by
            // another program (a scanner, an editor).
            const bool game = blocked->path.ends_with(std::string(installer::game_suffix).substr(
                std::string(installer::game_suffix).rfind('\\')));
            if (!interactive_)
                return fail(status_write_failed,
                            game ? "Qirn could not be installed: Qirn is running from this folder. Nothing was changed."
                                 : "Qirn could not be installed: the file " + blocked->path +
                                       " is held by another program. Nothing was changed.");
            note(game ? "waiting: Qirn is running from this folder" : "waiting: " + blocked->path + " is held");
            const std::string text =
                game ? std::string(running_text)
                     : "The file " + blocked->path + " is held by another program. Close it and press Retry.";
            if (sys::message_box(text, box_caption, sys::MB_RETRYCANCEL | sys::MB_ICONEXCLAMATION) != sys::IDRETRY) {
                note("cancelled by the user; ended with status " + std::to_string(status_cancelled));
                return status_cancelled;
            }
        }
    }

private:
    bool interactive_;
    std::string log_;
    mutable std::string kept_;
};


}  // namespace

int main()
{
    sys::hide_console();

    const installer::SetupRequest setup = request();
    if (setup.mode == installer::SetupRequest::Mode::bad_argument) return status_bad_argument;
    const bool unattended = setup.mode == installer::SetupRequest::Mode::unattended;
    const Run run(!unattended, setup.log);
    const installer::Scope scope = setup.current_user ? installer::Scope::user : installer::Scope::machine;
    run.note("Qirn " + std::string(installer::version) + " setup, " + (unattended ? "unattended" : "with the dialog") +
             (setup.current_user ? ", for the current user" : ", for every user"));

    std::string installPath = unattended ? setup.folder : getInstallationPath();
    if (unattended && installPath.empty()) installPath = sys::user_programs_folder();
    if (installPath.empty()) {
        run.note(unattended ? "FAILED: no programs folder of the user" : "no folder chosen");
        return status_cancelled;
    }
    run.note("installation folder: " + installPath);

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
    const std::vector<std::string> made = missingFolders(installPath);
    if (!made.empty()) sys::create_directories(installPath);
    install.adopt_made_folders(made);
    const std::optional<std::string> scriptRoot = scriptForm(installPath, installer::longest_script_suffix);
    if (!scriptRoot)
        return run.fail(status_unnameable_folder,
                        "Qirn cannot be installed in " + installPath +
                            ": the setup script cannot name this folder. Please choose another one.");

    // The open command and the removal's command are command lines: a "%name%" in them would expand.
    const std::string shortRoot = sys::short_path(installPath);
    const std::optional<std::string> commandRoot = installer::command_line_form(
        scriptRoot, shortRoot.empty() ? std::nullopt : scriptForm(shortRoot, installer::longest_script_suffix));
    if (!commandRoot)
        return run.fail(status_unnameable_folder,
                        "Qirn cannot be installed in " + installPath +
                            ": the commands that open and remove the game cannot name this folder (it holds "
                            "\"%\" twice and has no short name without it). Please choose another one.");

    // Other versions in this root, known by their own Uninstall.bat: an older one is replaced (its
    // files go once this one is registered), a newer one is left alone.
    std::vector<installer::OlderVersion> older;
    const std::array<unsigned, 3> mine = *installer::parse_version(installer::version);
    for (const std::string& name : sys::folder_names(installPath, "qirn-*")) {
        const std::optional<std::array<unsigned, 3>> theirs = installer::parse_version(std::string_view(name).substr(5));
        if (!theirs || *theirs == mine) continue;
        const std::string there = installer::join_root(installPath, "\\" + name);
        const sys::FileContent removal = sys::read_regular_file(there + "\\Uninstall.bat", 1 << 20);
        if (removal.status != sys::FileContent::Status::read) continue;
        std::optional<installer::OlderVersion> own = installer::own_files_of(removal.bytes);
        if (!own) continue;
        if (*theirs > mine)
            return run.fail(status_newer_installed, "Qirn " + name.substr(5) + ", a newer version, is installed in " +
                                                        installPath + ". Nothing was changed.");
        own->version = name.substr(5);
        own->folder = "\\" + name;
        run.note("found Qirn " + own->version + " in " + there + ": it is replaced");
        older.push_back(std::move(*own));
    }

    const std::string configPath = installer::join_root(installPath, installer::config_suffix);
    std::vector<std::string> targets;
    for (const installer::PayloadItem& item : installer::payload_items())
        targets.push_back(installer::join_root(installPath, item.suffix));
    targets.push_back(configPath);

    // Config.bat writes its helper scripts into the temporary folder: without one it could
    // register the game but make no link.
    const std::string temp = sys::temp_folder();
    if (temp.empty() || !sys::folder_writable(temp))
        return run.fail(status_write_failed, "Qirn could not be installed: the folder for temporary files " +
                                                 (temp.empty() ? std::string("(TEMP)") : temp) +
                                                 " does not exist or cannot be written. Nothing was changed.");
    run.note("folder for temporary files: " + temp + ": writable");

    // A running game is found before anything is written.
    if (const std::optional<int> status = run.waitUntilReplaceable(files, targets)) return *status;

    // What an earlier run cut short left beside the files goes first.
    const std::string gameFolder = installer::join_root(installPath, installer::game_folder_suffix);
    const auto writeFailed = [&] { return run.fail(status_write_failed, writeFailedText(files.first_error(), gameFolder)); };
    if (sys::folder_exists(gameFolder)) {
        if (!installer::clear_leftovers(files, targets)) return writeFailed();
        run.note("cleared what an earlier run left beside the files: done");
    }

    for (std::string_view suffix : installer::directory_suffixes)
        if (!install.make_folder(installer::folder_and_parents(installer::join_root(installPath, suffix))))
            return writeFailed();

    std::uint64_t installedBytes = 0;
    for (const installer::PayloadItem& item : installer::payload_items()) {
        const std::string target = installer::join_root(installPath, item.suffix);
        if (!install.stage(target, {item.data, item.size})) return writeFailed();
        run.note("staged " + target + " (" + std::to_string(item.size) + " bytes): done");
        installedBytes += item.size;
    }

    // Written fresh each time: appended to an old copy, the old copy's last line would end the
    // command processor before the new text ran.
    // The installed size counts the script too; its own number hardly moves its length.
    installer::ConfigInput config;
    config.root = *scriptRoot;
    config.command_root = *commandRoot;
    config.desktop = *scriptDesktop;
    config.game_folder = gameFolder;
    config.scope = scope;
    config.older = older;
    // Config.bat adds its steps to the log, when the script can name it.
    std::optional<std::string> scriptLog;
    if (!run.log().empty()) scriptLog = scriptForm(run.log(), 0);
    if (scriptLog) config.log = *scriptLog;
    config.size_kib = kibibytes(installedBytes);
    std::string script = installer::config_script(config);
    config.size_kib = kibibytes(installedBytes + script.size());
    script = installer::config_script(config);
    if (!install.stage(configPath, bytesOf(script))) return writeFailed();
    run.note("staged " + configPath + ": done");

    // The game may have been started while the files were written: checked again just before
    // they replace the old ones.
    if (const std::optional<int> status = run.waitUntilReplaceable(files, targets)) return *status;
    if (!install.commit()) {
        run.note("putting the files in place: FAILED, every file put back as it was");
        return writeFailed();
    }
    install.keep();
    run.note("put every file in place: done");

    // The command processor starts in the game folder and runs the script there by its plain
    // name: a folder name never passes through a command line, where '%' could expand. The
    // folder is named by its short form only when the long one is past the 260 characters that
    // a working directory may have.
    const std::string notStartedText = "The files of Qirn are in place, but its setup script could not be started. "
                                       "Run Config.bat in " +
                                       gameFolder + " to finish the installation.";
    std::string startFolder = gameFolder;
    if (gameFolder.size() + 1 >= 260)
        if (std::string shortFolder = sys::short_path(gameFolder); !shortFolder.empty()) startFolder = shortFolder;
    // Started once only: a script that began and then failed must not run twice.
    if (!sys::start_batch(startFolder, "Config.bat", std::string(installer::started_line), 60000))
        return run.fail(status_not_started, notStartedText);
    run.note("started Config.bat in " + startFolder + ": done");
    run.note("ended with status 0");

    sys::hide_console();
    return status_installed;
}
