// Putting an installation in place: all files or none. A failure at any step of a run leaves the
// file system exactly as it was, over an earlier installation as well as into a fresh root.
#include "arguments.h"
#include "staged_install.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using installer::FileSystem;
using installer::StagedInstall;

// An in-memory file system. Each change counts as one step; the step named by `fail_step` fails,
// as a full drive or a refused rename would (a failing write leaves the part that fitted).
class MemoryFiles final : public FileSystem {
public:
    // Files and folders are keyed by full path with backslashes. Lookups match the exact text, so
    // two spellings of one path would count as two entries.
    std::map<std::string, std::string> files;
    std::set<std::string> folders = {"C:"};
    std::set<std::string> in_use;
    std::optional<int> fail_step;
    // Counts only while fail_step is set, because failing() tests that first. Setting fail_step
    // after some work therefore numbers the steps from that point on.
    int steps = 0;
    // From this change on, nothing changes any more: the run was killed.
    std::optional<int> kill_at;
    int changes = 0;

    // Files and folders share one set of names, so a folder also blocks a move to its path.
    bool exists(const std::string& p) override { return files.count(p) || folders.count(p); }
    bool folder_exists(const std::string& p) override { return folders.count(p) > 0; }
    bool make_folder(const std::string& p) override
    {
        // The order matters for the counts: killed() and failing() run before the path checks, so
        // a call that would be refused anyway still uses up a number.
        if (killed() || failing() || !folders.count(parent(p)) || exists(p)) return false;
        folders.insert(p);
        return true;
    }
    // Takes no step number, as remove() does not either, so fail_step can never hit these two
    // calls, which undoing a run may need.
    bool remove_empty_folder(const std::string& p) override
    {
        if (killed()) return false;
        for (const auto& [f, _] : files)
            if (parent(f) == p) return false;
        // parent("C:") is "C:" itself, so without the f != p test the drive would count as its own
        // child.
        for (const auto& f : folders)
            if (parent(f) == p && f != p) return false;
        return folders.erase(p) > 0;
    }
    bool write(const std::string& p, std::span<const unsigned char> bytes) override
    {
        // An existing file is overwritten, but a missing parent or a folder of that name refuses
        // the write before it uses up a step.
        if (killed() || !folders.count(parent(p)) || folders.count(p)) return false;
        const std::string text(bytes.begin(), bytes.end());
        if (failing()) {
            // Half the text stays under the name: "new game" leaves "new ", and a single byte
            // leaves an empty file. The caller has to clear that away.
            files[p] = text.substr(0, text.size() / 2);
            return false;
        }
        files[p] = text;
        return true;
    }
    bool move(const std::string& from, const std::string& to) override
    {
        // An existing target refuses the move, so a file being replaced must leave its name before
        // the new one can take it.
        if (killed() || failing() || !files.count(from) || exists(to)) return false;
        files[to] = files[from];
        files.erase(from);
        return true;
    }
    bool remove(const std::string& p) override { return !killed() && files.erase(p) > 0; }
    Replace can_replace(const std::string& p) override
    {
        if (folders.count(p)) return Replace::refused;
        return in_use.count(p) ? Replace::in_use : Replace::possible;
    }

private:
    // Without a backslash rfind gives npos and the whole path comes back, which makes a drive its
    // own parent.
    static std::string parent(const std::string& p) { return p.substr(0, p.rfind('\\')); }
    // Equality makes the failure strike once. Later steps succeed again, so the moves that undo a
    // run can work.
    bool failing() { return fail_step && steps++ == *fail_step; }
    // Unlike failing(), this stays true once reached: with kill_at 3, changes 0 to 2 go through
    // and all later ones are refused, including any attempt to undo.
    bool killed() { return kill_at && changes++ >= *kill_at; }
};

struct NewFile {
    std::string target;
    std::string text;
};

// b.png is absent from the earlier installation while the other three replace a file there, so one
// run covers both adding and replacing.
const std::vector<NewFile> new_files = {
    {"C:\\Games\\qirn\\pics\\a.png", "new picture a"},
    {"C:\\Games\\qirn\\pics\\b.png", "new picture b"},
    {"C:\\Games\\qirn\\qirn.exe", "new game"},
    {"C:\\Games\\qirn\\Config.bat", "new script"},
};

// The run as the installer makes it: folders, every file beside its target, then all in place.
bool install(MemoryFiles& fs)
{
    // Each early return skips keep(), and the tests then expect the run to have been undone by the
    // time this object is gone.
    StagedInstall run(fs);
    if (!run.make_folder(installer::folder_and_parents("C:\\Games\\qirn\\pics"))) return false;
    for (const NewFile& f : new_files) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(f.text.data());
        if (!run.stage(f.target, {bytes, f.text.size()})) return false;
    }
    if (!run.commit()) return false;
    run.keep();
    return true;
}

MemoryFiles fresh_root() { return {}; }

// An earlier installation with a player's labyrinth beside it.
MemoryFiles earlier_installation()
{
    MemoryFiles fs;
    fs.folders.insert({"C:\\Games", "C:\\Games\\qirn", "C:\\Games\\qirn\\pics"});
    fs.files = {{"C:\\Games\\qirn\\pics\\a.png", "old picture a"},
                {"C:\\Games\\qirn\\qirn.exe", "old game"},
                {"C:\\Games\\qirn\\Config.bat", "old script"},
                {"C:\\Games\\qirn\\mine.mma", "a player's labyrinth"}};
    return fs;
}

// Holds a function instead of a file system, so each test and each pass of a loop starts from an
// untouched copy.
struct Start {
    const char* label;
    MemoryFiles (*make)();
};

class StagedRun : public ::testing::TestWithParam<Start> {};

TEST_P(StagedRun, PutsEveryFileInPlaceAndLeavesNoOtherName)
{
    MemoryFiles fs = GetParam().make();
    const auto player_files = fs.files.count("C:\\Games\\qirn\\mine.mma");
    ASSERT_TRUE(install(fs));
    for (const NewFile& f : new_files)
        EXPECT_EQ(fs.files[f.target], f.text) << f.target;
    // The player's file adds one only where it existed before: 4 files in a fresh root, 5 over the
    // earlier installation.
    EXPECT_EQ(fs.files.size(), new_files.size() + player_files) << "no staged or replaced copy left";
}

TEST_P(StagedRun, AFailureAtAnyStepLeavesEverythingAsItWas)
{
    // Count the steps of a whole run with nothing failing.
    MemoryFiles probe = GetParam().make();
    // Far beyond any real step, so nothing fails, but having a value turns the counting on.
    probe.fail_step = 1 << 30;
    ASSERT_TRUE(install(probe));
    // Guards the loop below, which would pass without testing anything if no steps were counted.
    ASSERT_GT(probe.steps, static_cast<int>(new_files.size()));

    for (int step = 0; step < probe.steps; ++step) {
        MemoryFiles fs = GetParam().make();
        const MemoryFiles before = fs;
        fs.fail_step = step;
        EXPECT_FALSE(install(fs)) << "step " << step;
        EXPECT_EQ(fs.files, before.files) << "step " << step;
        EXPECT_EQ(fs.folders, before.folders) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Roots, StagedRun,
                         ::testing::Values(Start{"fresh_root", fresh_root},
                                           Start{"over_an_earlier_installation", earlier_installation}),
                         [](const auto& info) { return std::string(info.param.label); });

// The targets as the installer names them for clear_leftovers.
std::vector<std::string> targets()
{
    std::vector<std::string> t;
    for (const NewFile& f : new_files)
        t.push_back(f.target);
    return t;
}

TEST(ClearLeftovers, AfterARunKilledAtAnyStepEveryFileIsWholeAndTheNextRunLeavesNothingBeside)
{
    MemoryFiles probe = earlier_installation();
    probe.kill_at = 1 << 30;
    ASSERT_TRUE(install(probe));
    const int changes = probe.changes;
    for (int at = 0; at < changes; ++at) {
        MemoryFiles fs = earlier_installation();
        fs.kill_at = at;
        // The result is ignored, since only what is left in the file system matters after a kill.
        install(fs);
        // The file system works again from here, as it would for the next start of the installer.
        fs.kill_at.reset();
        EXPECT_TRUE(installer::clear_leftovers(fs, targets())) << "killed at change " << at;
        // Each target is the old file or the new one, never missing where an old one was.
        for (const NewFile& f : new_files) {
            const MemoryFiles old = earlier_installation();
            // b.png had no old version, so it may rightly be missing after an early kill.
            if (old.files.count(f.target)) {
                ASSERT_TRUE(fs.files.count(f.target)) << f.target << ", killed at change " << at;
                EXPECT_TRUE(fs.files[f.target] == f.text || fs.files[f.target] == old.files.at(f.target)) << f.target;
            }
            EXPECT_FALSE(fs.files.count(f.target + ".qirn-new")) << f.target << ", killed at change " << at;
            EXPECT_FALSE(fs.files.count(f.target + ".qirn-old")) << f.target << ", killed at change " << at;
        }
        EXPECT_EQ(fs.files["C:\\Games\\qirn\\mine.mma"], "a player's labyrinth");
        ASSERT_TRUE(install(fs)) << "the run after the one killed at change " << at;
        // The four new files and the player's labyrinth.
        EXPECT_EQ(fs.files.size(), new_files.size() + 1) << "killed at change " << at;
    }
}

TEST(ClearLeftovers, SaysSoWhenALeftoverStays)
{
    MemoryFiles fs = earlier_installation();
    fs.files["C:\\Games\\qirn\\qirn.exe.qirn-new"] = "half a game";
    fs.kill_at = 0;  // nothing can be removed
    EXPECT_FALSE(installer::clear_leftovers(fs, targets()));
}

TEST(StagedRun, FoldersMadeByTheCallerGoWithAFailure)
{
    MemoryFiles fs;
    fs.folders.insert({"C:\\Made", "C:\\Made\\Root"});
    {
        StagedInstall run(fs);
        // The child is named before its parent; remove_empty_folder() refuses a folder that still
        // holds another, so C:\Made can only go after Root.
        run.adopt_made_folders({"C:\\Made\\Root", "C:\\Made"});
        ASSERT_TRUE(run.make_folder(installer::folder_and_parents("C:\\Made\\Root\\qirn")));
        const std::string text = "x";
        // Zero is right although folders were already made: steps stood still while fail_step was
        // empty.
        fs.fail_step = 0;  // the next step: the write
        EXPECT_FALSE(run.stage("C:\\Made\\Root\\qirn\\a", {reinterpret_cast<const unsigned char*>(text.data()), 1}));
    }
    // The block above has ended, so the run is gone. Only the drive, which nobody made, remains.
    EXPECT_EQ(fs.folders, std::set<std::string>{"C:"});
    EXPECT_TRUE(fs.files.empty());
}

TEST(FirstBlocked, NamesTheFirstTargetThatCannotBeReplaced)
{
    MemoryFiles fs = earlier_installation();
    const std::vector<std::string> targets = {"C:\\Games\\qirn\\pics\\b.png", "C:\\Games\\qirn\\pics\\a.png",
                                              "C:\\Games\\qirn\\qirn.exe"};
    EXPECT_FALSE(installer::first_blocked(fs, targets));

    fs.in_use = {"C:\\Games\\qirn\\qirn.exe", "C:\\Games\\qirn\\pics\\b.png"};  // b.png is not there
    // b.png comes first in the list and is marked in use, yet a target that does not exist blocks
    // nothing.
    auto blocked = installer::first_blocked(fs, targets);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->path, "C:\\Games\\qirn\\qirn.exe");
    EXPECT_EQ(blocked->reason, FileSystem::Replace::in_use);

    // qirn.exe is still in use, but a.png stands earlier in the list and so is the one reported.
    fs.folders.insert("C:\\Games\\qirn\\pics\\a.png");  // a folder where a file goes
    fs.files.erase("C:\\Games\\qirn\\pics\\a.png");
    blocked = installer::first_blocked(fs, targets);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->path, "C:\\Games\\qirn\\pics\\a.png");
    EXPECT_EQ(blocked->reason, FileSystem::Replace::refused);
}

}  // namespace
