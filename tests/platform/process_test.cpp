// Whole-process behaviour of the headless backend (run in forked children) and the POSIX facade.
#include "child_run.h"
#include "graphics.h"
#include "headless.h"
#include "system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the child's body fills in and the parent reads back as run.data. Some bodies use only one
// field, and the picker test borrows frames for a string length.
struct Progress {
    int frames;
    double last_ms;
};

// A frame loop like the game's: it only ends through the platform.
int frame_loop(Progress& p)
{
    initgraph(900, 900);
    // There is no break: a scripted event ends the process from inside one of the calls below, so
    // the int result is never produced. The counters are written after each flush, so they
    // describe the last frame that was finished.
    for (;;) {
        BeginBatchDraw();
        ExMessage m;
        peekmessage(&m);
        FlushBatchDraw();
        ++p.frames;
        p.last_ms = headless::now_ms();
    }
}

TEST(HeadlessProcess, WaysTheProgramEnds)
{
    // err is searched for as a substring of the child's error output. An empty one is found in any
    // text, so that row does not check what was printed.
    struct Case {
        const char* what;
        void (*script)(headless::Script&);
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"close box", [](headless::Script& s) { s.close_window(100); }, 0, ""},
        {"time limit", [](headless::Script& s) { s.limit_ms = 200; }, 124, "virtual time limit"},
        {"unanswered box", [](headless::Script& s) { s.probe(50, [] { sys::message_box("t", "c", 0); }); },
         125, "unanswered message box"},
    };
    for (const auto& c : cases) {
        headless::Script script;
        c.script(script);
        // The 20 s bound how long the child may run, while the times in the scripts are on the
        // backend's virtual clock.
        const auto run = testsupport::run_in_child<Progress>(std::move(script), frame_loop, 20s);
        EXPECT_FALSE(run.timed_out) << c.what;
        EXPECT_EQ(run.exit_status, c.status) << c.what;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.what << ": " << run.err;
        // The box at 50 ms is the earliest of the three endings. At 1000 / 120 = 8.33 ms a frame
        // that makes 50 / 8.33 = 6 frames, just above the bound.
        EXPECT_GT(run.data.frames, 5) << c.what;
    }
}

TEST(HeadlessProcess, CloseBoxFlushesStandardStreams)
{
    headless::Script script;
    script.close_window(10);
    const auto run = testsupport::run_in_child<Progress>(std::move(script), [](Progress& p) {
        std::printf("buffered line");  // no newline: still in the stdio buffer
        std::fprintf(stderr, "error text");
        return frame_loop(p);
    });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "buffered line");
    EXPECT_EQ(run.err, "error text");
    // Time moves in whole frames, so the last one seen need not fall on 10 ms: the neighbours are
    // 8.33 and 16.67. The tolerance is therefore one frame plus a little for rounding.
    EXPECT_NEAR(run.data.last_ms, 10, 1000.0 / 120 + 0.01);
}

TEST(HeadlessProcess, EnvironmentSwitchesPacingOff)
{
    for (const bool off : {false, true}) {
        const auto run = testsupport::run_in_child<Progress>({}, [off](Progress& p) {
            // Set inside the child, so the variable does not reach the parent or the other round
            // of the loop.
            if (off) ::setenv("QIRN_NO_PACING", "1", 1);
            headless::install({});  // as at program start: the environment is read again
            initgraph(900, 900);
            BeginBatchDraw();
            for (int i = 0; i < 4; ++i)
                FlushBatchDraw();  // opening the window presented at 0
            p.last_ms = headless::now_ms();
            return 0;
        });
        ASSERT_EQ(run.exit_status, 0);
        // Four paced flushes take 4 * 8.33 = 33.33 ms; without pacing the clock stays at 0.
        EXPECT_NEAR(run.data.last_ms, off ? 0.0 : 4 * 1000.0 / 120, 0.01) << "QIRN_NO_PACING set: " << off;
    }
}

TEST(HeadlessProcess, GamePickerWritesNothingOnCancel)
{
    headless::Script script;
    script.answer_folder("");
    const auto run = testsupport::run_in_child<Progress>(std::move(script), [](Progress& p) {
        p.frames = static_cast<int>(sys::pick_folder(sys::PickerVariant::game).size());
        return 0;
    });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.data.frames, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(HeadlessProcess, ChildThatNeverEndsIsKilled)
{
    headless::Script script;
    // The return type is spelled out because a body without a return statement would be deduced as
    // void.
    const auto run = testsupport::run_in_child<Progress>(
        std::move(script),
        [](Progress&) -> int {
            for (;;)
                std::this_thread::sleep_for(10ms);
        },
        300ms);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.exit_status, -1);
}

// A folder of our own below the test's temporary folder, removed afterwards.
class Folder : public testing::Test {
protected:
    void SetUp() override
    {
        // The test's name keeps the folders of different tests apart. The seed can repeat from run
        // to run, so whatever an earlier run left there is cleared first.
        root = fs::path(testing::TempDir()) /
               ("qirn-posix-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(Folder, StartDetachedRunsAProgramFromAnAwkwardFolderWithoutArguments)
{
    // Spaces, quotes, & ; and $( ) would be split or expanded if the path went through a shell
    // unquoted.
    const fs::path dir = root / "My Games & more; $(x) 'q'";
    fs::create_directories(dir);
    const fs::path program = dir / "qirn game";
    {
        // The inner block closes the stream, so the script is completely written before it is
        // started.
        std::ofstream out(program);
        // Writes its argument count, its parent, its own id and its session id.
        out << "#!/bin/sh\necho \"$# $PPID $$ $(cut -d' ' -f6 /proc/$$/stat)\" > \"$(dirname "
               "\"$0\")/started\"\n";
    }
    fs::permissions(program, fs::perms::owner_all);

    ASSERT_TRUE(sys::start_detached(program.string()));
    // Nothing is left for us to reap: the program is no child of ours.
    int status = 0;
    // With WNOHANG a running child would give 0 and an ended one its id. Only a process with no
    // children at all gets -1 with ECHILD.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    const fs::path marker = dir / "started";
    // Waits up to 500 * 10 ms = 5 s for the script to create the marker.
    for (int i = 0; i < 500 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(10ms);
    // The shell creates the marker before echo fills it, so existing does not yet mean complete.
    std::this_thread::sleep_for(20ms);
    std::ifstream in(marker);
    // If nothing can be read these values stay, and argc at -1 fails the check below.
    int argc = -1, parent = 0, self = 0, session = -1;
    in >> argc >> parent >> self >> session;
    EXPECT_EQ(argc, 0) << "started with no arguments";
    EXPECT_NE(parent, ::getpid()) << "detached from us";
    EXPECT_EQ(session, self) << "leads a session of its own";
}

TEST_F(Folder, StartDetachedReportsAProgramThatCannotStart)
{
    // The failure has to come back to the caller even though a started program is not its child.
    EXPECT_FALSE(sys::start_detached((root / "missing").string()));
}

TEST(Posix, ProgramPathIsThisExecutable)
{
    const std::string path = sys::program_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Compares the files themselves, not the spelling of their paths, so a symbolic link on the
    // way does no harm.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

TEST_F(Folder, FilesAndFoldersWithNonAsciiNames)
{
    const std::string dir = (root / "Spiele ä" / "迷宫" / "x").string();
    ASSERT_TRUE(sys::create_directories(dir));
    EXPECT_TRUE(sys::create_directories(dir)) << "an existing folder is no error";
    const std::string file = dir + "/labyrinth é 🙂.mma";
    {
        // The handle closes the file at the end of the block, so the bytes are there when it is
        // opened again for reading.
        auto f = sys::open_file(file, "wb");
        ASSERT_TRUE(f);
        std::fputs("*+0", f.get());
    }
    {
        auto f = sys::open_file(file, "rb");
        ASSERT_TRUE(f);
        char text[8] = {};
        // Asks for 8 bytes and gets the 3 in the file; the zeroed rest of the buffer ends the
        // string for the next check.
        EXPECT_EQ(std::fread(text, 1, sizeof text, f.get()), 3u);
        EXPECT_STREQ(text, "*+0");
    }
    // Both refusals need the file to exist, so they come before it is removed.
    EXPECT_FALSE(sys::create_directories(file + "/below")) << "a file stands in the way";
    EXPECT_FALSE(sys::create_directories(file)) << "a file is no folder";
    EXPECT_TRUE(sys::remove_file(file));
    EXPECT_FALSE(sys::remove_file(file));
    EXPECT_FALSE(sys::open_file(file, "rb"));
}

TEST_F(Folder, ChangeDirectory)
{
    const auto before = fs::current_path();
    const fs::path dir = root / "wd é";
    fs::create_directories(dir);
    EXPECT_TRUE(sys::change_directory(dir.string()));
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir));
    EXPECT_FALSE(sys::change_directory((root / "missing").string()));
    // The working directory belongs to the whole process: without this, later tests would start in
    // a folder that TearDown deletes.
    fs::current_path(before);
}

TEST(Posix, ArgumentsAreCopied)
{
    // Writable arrays and a closing nullptr, as main receives them; the count of 2 leaves the
    // nullptr out, and the path with a space stays one argument.
    char a0[] = "qirn", a1[] = "/tmp/a b.mma";
    char* argv[] = {a0, a1, nullptr};
    EXPECT_EQ(sys::arguments(2, argv), (std::vector<std::string>{"qirn", "/tmp/a b.mma"}));
}

}  // namespace
