/*
 * Carries an installation through its file operations while noting just enough to undo them. The
 * order is clear_leftovers, then stage for each file, commit, and keep; clear_leftovers must not
 * run after stage, since it would delete the new files too. Three flags in each entry say which
 * names this run has filled, and they change beside the operation they describe, so roll_back can
 * start from any half-way point.
 */
#include "staged_install.h"

namespace installer {

namespace {

// A container walked from its last element to its first (the browser build's library lacks
// std::views::reverse).
template <class C>
struct Backwards {
    // A reference, so nothing is copied and the container must outlive the loop; C is deduced
    // const for a const list.
    C& items;
    auto begin() const { return items.rbegin(); }
    auto end() const { return items.rend(); }
};
template <class C>
Backwards<C> backwards(C& items)
{
    return {items};
}

std::string staged_name(const std::string& target) { return target + std::string(staged_suffix); }
std::string replaced_name(const std::string& target) { return target + std::string(replaced_suffix); }

// Clears a name that a run which ended abruptly may have left; false when it stays taken.
bool clear(FileSystem& fs, const std::string& path) { return !fs.exists(path) || fs.remove(path); }

}  // namespace

std::optional<Blocked> first_blocked(FileSystem& fs, const std::vector<std::string>& targets)
{
    for (const std::string& target : targets) {
        if (!fs.exists(target)) continue;
        if (const auto reason = fs.can_replace(target); reason != FileSystem::Replace::possible)
            return Blocked{target, reason};
    }
    return std::nullopt;
}

bool clear_leftovers(FileSystem& fs, const std::vector<std::string>& targets)
{
    bool cleared = true;
    for (const std::string& target : targets) {
        // clear stands left of && so that it runs even after an earlier failure: one stuck file
        // does not keep the rest from being cleared.
        cleared = clear(fs, staged_name(target)) && cleared;
        const std::string replaced = replaced_name(target);
        if (!fs.exists(replaced)) continue;
        cleared = (fs.exists(target) ? fs.remove(replaced) : fs.move(replaced, target)) && cleared;
    }
    return cleared;
}

void StagedInstall::adopt_made_folders(const std::vector<std::string>& deepest_first)
{
    for (const std::string& folder : backwards(deepest_first))
        made_folders_.push_back(folder);
}

bool StagedInstall::make_folder(const std::vector<std::string>& folder_and_parents_deepest_first)
{
    for (const std::string& folder : backwards(folder_and_parents_deepest_first)) {
        if (fs_.folder_exists(folder)) continue;
        if (!fs_.make_folder(folder)) return false;
        made_folders_.push_back(folder);
    }
    return true;
}

bool StagedInstall::stage(const std::string& target, std::span<const unsigned char> bytes)
{
    // Recorded first: a write that fails half-way leaves a file to remove.
    entries_.push_back({target});
    const std::string staged = staged_name(target);
    if (!clear(fs_, staged)) return false;
    // Set before the write, so that a partly written file is removed too, but after clear, so that
    // a leftover that would not go is not counted as this run's.
    entries_.back().staged = true;
    return fs_.write(staged, bytes);
}

bool StagedInstall::commit()
{
    for (Entry& entry : entries_) {
        if (fs_.exists(entry.target)) {
            const std::string replaced = replaced_name(entry.target);
            // moved_old is still false when this fails, so roll_back leaves the target where it
            // is.
            if (!clear(fs_, replaced) || !fs_.move(entry.target, replaced)) {
                roll_back();
                return false;
            }
            entry.moved_old = true;
        }
        if (!fs_.move(staged_name(entry.target), entry.target)) {
            roll_back();
            return false;
        }
        entry.staged = false;
        entry.placed = true;
    }
    return true;
}

void StagedInstall::keep()
{
    // A failed removal does not matter here: the new file is in place, and clear_leftovers in a
    // later run tries the old one again.
    for (const Entry& entry : entries_)
        if (entry.moved_old) fs_.remove(replaced_name(entry.target));
    entries_.clear();
    made_folders_.clear();
    kept_ = true;
}

void StagedInstall::roll_back()
{
    if (kept_) return;
    for (const Entry& entry : backwards(entries_)) {
        // The new file goes first: move never replaces, so the old one needs the name free.
        if (entry.placed) fs_.remove(entry.target);
        if (entry.moved_old) fs_.move(replaced_name(entry.target), entry.target);
        if (entry.staged) {
            const std::string staged = staged_name(entry.target);
            if (fs_.exists(staged)) fs_.remove(staged);
        }
    }
    entries_.clear();
    // Children before parents, since a folder can be removed only once it is empty.
    for (const std::string& folder : backwards(made_folders_))
        fs_.remove_empty_folder(folder);
    made_folders_.clear();
}

}  // namespace installer
