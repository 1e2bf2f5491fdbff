// Puts the files of an installation in place all at once, or not at all.
//
// Each new file is first written beside its target under a temporary name. Only when every one
// of them is complete are they moved into place, each old file moved aside first; any failure
// on the way moves the old files back and removes everything this run made, folders included,
// so the disk is as it was. The file system comes in through FileSystem, so that the Windows run
// and the native tests share this logic.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace installer {

// What the installation needs from the file system. Paths are UTF-8.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool exists(const std::string& path) = 0;  // a file or a folder is there
    virtual bool folder_exists(const std::string& path) = 0;
    virtual bool make_folder(const std::string& path) = 0;  // one level; its parent exists
    virtual bool remove_empty_folder(const std::string& path) = 0;
    // Writes the whole file (created or emptied); true only when every byte reached it.
    virtual bool write(const std::string& path, std::span<const unsigned char> bytes) = 0;
    virtual bool move(const std::string& from, const std::string& to) = 0;  // never replaces
    virtual bool remove(const std::string& path) = 0;
    // Whether an existing file can be replaced now: not a folder, not held by a running program.
    enum class Replace { possible, in_use, refused };
    virtual Replace can_replace(const std::string& path) = 0;
};

// The names a run uses beside a target, for the new file and for the old one.
inline constexpr std::string_view staged_suffix = ".qirn-new";
inline constexpr std::string_view replaced_suffix = ".qirn-old";

// The first of the targets that exists and cannot be replaced now, and why; nullopt when all can.
struct Blocked {
    std::string path;
    FileSystem::Replace reason;
};
std::optional<Blocked> first_blocked(FileSystem& fs, const std::vector<std::string>& targets);

// Clears what an earlier run that ended abruptly left beside the targets: a staged new file is
// removed; an old file moved aside is removed when its target is there and put back when it is
// not (that run ended between the two renames, and the old file is the only copy). False when
// something stays.
bool clear_leftovers(FileSystem& fs, const std::vector<std::string>& targets);

class StagedInstall {
public:
    explicit StagedInstall(FileSystem& fs) : fs_(fs) {}
    StagedInstall(const StagedInstall&) = delete;
    StagedInstall& operator=(const StagedInstall&) = delete;
    // Rolls back whatever has not been kept.
    ~StagedInstall() { roll_back(); }

    // Folders that the caller made for this run, deepest first: removed again on a roll back.
    void adopt_made_folders(const std::vector<std::string>& deepest_first);
    // Makes the folder and its missing parents (those in `parents_deepest_first` that do not
    // exist), remembering each one made.
    bool make_folder(const std::vector<std::string>& folder_and_parents_deepest_first);
    // Writes the new file beside its target. Nothing is replaced yet.
    bool stage(const std::string& target, std::span<const unsigned char> bytes);
    // Moves every staged file into place, each old one aside first. On failure everything is
    // put back as it was and false is returned.
    bool commit();
    // After a commit: the old files are removed and nothing is rolled back any more.
    void keep();
    // Undoes everything done so far (also done by the destructor).
    void roll_back();

private:
    struct Entry {
        std::string target;
        bool staged = false;    // the new file lies beside the target
        bool moved_old = false; // the old file lies aside under the replaced name
        bool placed = false;    // the new file is the target now
    };
    FileSystem& fs_;
    std::vector<std::string> made_folders_;  // in the order made: parents first
    std::vector<Entry> entries_;
    bool kept_ = false;
};

}  // namespace installer
