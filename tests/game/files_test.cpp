// Labyrinth files: the reader's table of cases, saving, and the file chooser.
#include "fixture.h"

#include <sys/resource.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qirn_test {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::string>;

// A valid labyrinth: walls and passages, the player at (0, 0), the finish at (49, 49) and a
// start mark.
Rows labyrinth(char fill = '+')
{
    // About one cell in five becomes a wall: (0, 5) gives 15, a multiple of 5, and stays '*',
    // while (0, 1) gives 3 and takes `fill`. The three marks are written last because the pattern
    // would otherwise cover them; (0, 0) and (49, 49) both come out as walls by the formula.
    Rows rows(50, std::string(50, '*'));
    for (int i = 0; i < 50; i++)
        for (int j = 0; j < 50; j++)
            if ((i * 7 + j * 3) % 5 != 0) rows[i][j] = fill;
    rows[0][0] = '0';
    rows[49][49] = 'F';
    rows[2][3] = 'S';
    return rows;
}

// The end goes after the last row too. With an empty end the result is the bare 2500 cells, the
// form that grid_string gives, so the two can be compared directly.
std::string join(const Rows& rows, const std::string& end)
{
    std::string text;
    for (const auto& r : rows)
        text += r + end;
    return text;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected contents
// fails instead of throwing. Binary mode keeps the "\r\n" pairs as they are on disk.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// can be read back by the next one. An existing file is truncated first.
void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Names of parameterised tests hold slashes, which would turn into nested folders:
// "Files/Reader.X/3" becomes "Files_Reader.X_3". Call it only while a test is running, since there
// is no current test info otherwise.
std::string flat_name()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

// The folder is emptied on each call, so leftovers of an earlier run cannot satisfy a test. A
// second call within one test would wipe what that test has already written.
fs::path fresh_dir()
{
    fs::path dir = fs::path(testing::TempDir()) / "qirn-files" / flat_name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Takes the whole array by its size, since the grid has no terminator and a test may fill it with
// zero bytes.
std::string grid_string() { return std::string(&arr[0][0], sizeof arr); }

// ---- the reader ---------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::optional<std::string> content;  // nullopt: no such file
    std::optional<Rows> grid;            // the grid read, or nullopt when the grid must stay
    // {10, 10} is where the test puts the player beforehand, so that value means the position was
    // left alone.
    std::pair<int, int> position;        // the player's position afterwards
    const char* out;                     // standard output
    const char* message;                 // the message box text ("@" stands for the file), or nullptr
};

// GoogleTest prints a parameter through this operator, so a failure names the case instead of
// dumping its bytes.
std::ostream& operator<<(std::ostream& o, const ReadCase& c) { return o << c.name; }

// The usual player mark at (0, 0) is cleared first, so an empty list gives a grid with no player
// at all; a case that wants a zero there must list it.
Rows with_zeros(std::vector<std::pair<int, int>> zeros)
{
    Rows r = labyrinth();
    r[0][0] = '+';
    for (auto [i, j] : zeros)
        r[i][j] = '0';
    return r;
}

Rows shifted_by_51st(char extra)
{
    // Row 7 carries a 51st character; it becomes (8, 0) and every later cell moves on by one.
    std::string joined;
    // Row 7 takes offsets 350 to 399 of the joined text, so the extra character lands at 400,
    // which is (8, 0). The text is 2501 long and the loop below cuts 2500 from it: the final 'F'
    // falls off and (49, 49) gets what stood at (49, 48).
    Rows r = labyrinth();
    for (int i = 0; i < 50; i++)
        joined += r[i] + (i == 7 ? std::string(1, extra) : "");
    Rows out;
    for (int i = 0; i < 50; i++)
        out.push_back(joined.substr(i * 50, 50));
    return out;
}

// The file that should read as shifted_by_51st with the same character; both must lengthen the
// same row, 7.
std::string file_with_51st(char extra)
{
    Rows r = labyrinth();
    r[7] += extra;
    return join(r, " \r\n");
}

const char* const FORMAT = ":( File format error!";

// clang-format off
const ReadCase read_cases[] = {
    {"as saved", join(labyrinth(), " \r\n"), labyrinth(), {0, 0}, "0 0\n", nullptr},
    {"no blank before the line end", join(labyrinth(), "\r\n"), labyrinth(), {0, 0}, "0 0\n", nullptr},
    {"LF only", join(labyrinth(), "\n"), labyrinth(), {0, 0}, "0 0\n", nullptr},
    {"one line of 2500", join(labyrinth(), ""), labyrinth(), {0, 0}, "0 0\n", nullptr},
    {"tabs and no final line end", join(labyrinth(), "\t"), labyrinth(), {0, 0}, "0 0\n", nullptr},
    {"a line of 49", [] { Rows r = labyrinth(); r[7].pop_back(); return join(r, " \r\n"); }(),
     std::nullopt, {10, 10}, "", FORMAT},
    {"a line of 51 shifts the rest", file_with_51st('x'), shifted_by_51st('x'), {0, 0}, "0 0\n",
     nullptr},
    {"a bad token after line 50",
     join(labyrinth(), " \r\n") + std::string(49, '+') + "x\r\n", std::nullopt, {10, 10}, "", FORMAT},
    {"a bad character in the first 50 of a line",
     [] { Rows r = labyrinth(); r[30][12] = '1'; return join(r, " \r\n"); }(), std::nullopt,
     {10, 10}, "", FORMAT},
    {"several zeros: the last wins, one line each", join(with_zeros({{0, 0}, {20, 30}, {49, 0}}), " \r\n"),
     with_zeros({{0, 0}, {20, 30}, {49, 0}}), {49, 0}, "0 0\n20 30\n49 0\n", nullptr},
    {"no zero keeps the position", join(with_zeros({}), " \r\n"), with_zeros({}), {10, 10}, "",
     nullptr},
    {"a byte-order mark", "\xEF\xBB\xBF" + join(labyrinth(), " \r\n"), std::nullopt, {10, 10}, "",
     FORMAT},
    {"two saves: the first is read", join(labyrinth(), " \r\n") + join(labyrinth('S'), " \r\n"),
     labyrinth(), {0, 0}, "0 0\n", nullptr},
    {"25 lines of the earlier version",
     [] { Rows r = labyrinth(); r.resize(25); return join(r, " \r\n"); }(), std::nullopt, {10, 10},
     "", "File version is too low, please use a 3.0 version file"},
    {"30 valid lines", [] { Rows r = labyrinth(); r.resize(30); return join(r, " \r\n"); }(),
     std::nullopt, {10, 10}, "", FORMAT},
    {"empty", std::string(), std::nullopt, {10, 10}, "", ":( File is empty!"},
    {"blanks only", std::string(" \r\n\t\n"), std::nullopt, {10, 10}, "", ":( File is empty!"},
    {"missing", std::nullopt, std::nullopt, {10, 10}, "", ":( File cannot be opened!\n@: No such file or directory"},
};
// clang-format on

class Reader : public GameFixture, public testing::WithParamInterface<ReadCase> {};

TEST_P(Reader, OpensOrLeavesEverythingAsItWas)
{
    const ReadCase& c = GetParam();
    headless::Script script;
    script.answer_message_box(sys::IDOK);  // one answer, so that an unexpected box is recorded
    start(std::move(script));
    // This starting state differs from both the fixture's and the labyrinth's: other cells,
    // another position and another direction. A partial read or a reset therefore shows up in the
    // checks below.
    std::memset(arr, '+', sizeof arr);
    arr[10][10] = '0';
    role.x = 10;
    role.y = 10;
    role.diredtion = "left";
    // Draws the board so that the canvas snapshot holds this grid; both snapshots have to be taken
    // before the file is opened.
    output();
    const std::string grid_before = grid_string();
    const std::vector<std::uint32_t> canvas_before(plat::framebuffer(), plat::framebuffer() + 900 * 900);

    const fs::path file = fresh_dir() / "maze.mma";
    // With no content the file is not created, and the fresh folder guarantees that none is left
    // there from before.
    if (c.content) write(file, *c.content);
    // Only the output of sign_in_open is captured. The capture ends before the checks, because
    // GoogleTest reports failures on standard output as well.
    testing::internal::CaptureStdout();
    sign_in_open(file.string());
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, c.out);
    EXPECT_EQ(role.x, c.position.first);
    EXPECT_EQ(role.y, c.position.second);
    EXPECT_EQ(role.diredtion, "left");
    const auto& boxes = headless::message_boxes();
    if (c.message) {
        // Fatal on purpose: the lines below index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        std::string message = c.message;
        // The path is known only when the test runs, so the table holds '@' in its place.
        if (const auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, file.string());
        EXPECT_EQ(boxes[0].text, message);
        EXPECT_EQ(boxes[0].caption, "Prompt");
        EXPECT_EQ(boxes[0].style, 0x10u);
    } else {
        // The streamed text is evaluated only when the check fails, that is when there is a first
        // box to read.
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    }
    if (c.grid) {
        EXPECT_EQ(grid_string(), join(*c.grid, ""));
        EXPECT_EQ(tile(49, 49), GO);  // the board was drawn again from the new grid
        // The player's cell shows the figure facing left only if the grid has '0' there. In the
        // case without a zero the position stays (10, 10), where the pattern gives 70 + 30 = 100,
        // a wall, so the tile must be STOP.
        const char at = arr[c.position.first][c.position.second];
        EXPECT_EQ(tile(c.position.first, c.position.second), at == '0' ? LEFT : at == '*' ? STOP : GO);
    } else {
        EXPECT_EQ(grid_string(), grid_before);
        // A refused file must not cause even a redraw: the pixels are compared with those taken
        // before the open.
        EXPECT_TRUE(std::equal(canvas_before.begin(), canvas_before.end(), plat::framebuffer()))
            << "the screen changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Reader, testing::ValuesIn(read_cases));

// ---- saving ---------------------------------------------------------------------------------

class Save : public GameFixture {
protected:
    void SetUp() override
    {
        // The base SetUp is not called here. Each test reaches start through save_with or calls it
        // itself, and start has to run before save.
        dir = fresh_dir();
        load_labyrinth();
    }

    // Runs save with these answers, the message boxes' in order (one OK in reserve by default);
    // the grid is the labyrinth of `fill`.
    void save_with(const std::string& folder, std::optional<std::string> name,
                   std::vector<int> boxes = {sys::IDOK}, char fill = '+')
    {
        // A new script is installed on each call, so a test that saves several times counts the
        // boxes of the latest save alone.
        headless::Script script;
        script.answer_folder(folder);
        script.answer_input_box(std::move(name));
        for (int answer : boxes)
            script.answer_message_box(answer);
        // The order matters: start fills the grid with '*', so the labyrinth has to be laid after
        // it and before save.
        start(std::move(script));
        load_labyrinth(fill);
        save();
    }

    void load_labyrinth(char fill = '+')
    {
        const Rows rows = labyrinth(fill);
        for (int i = 0; i < 50; i++)
            rows[i].copy(arr[i], 50);
    }

    // The expected bytes of a saved file: the cells of each row, a blank and "\r\n".
    static std::string saved(char fill = '+') { return join(labyrinth(fill), " \r\n"); }

    fs::path dir;
};

TEST_F(Save, WritesFiftyLinesOf53Bytes)
{
    save_with(dir.string(), "maze");
    EXPECT_TRUE(headless::message_boxes().empty());
    ASSERT_EQ(headless::input_boxes().size(), 1u);
    const auto& box = headless::input_boxes()[0];
    EXPECT_EQ(box.prompt, "Please enter a username\n(Username should not contain '~' character!)");
    EXPECT_EQ(box.title, "Save");
    EXPECT_EQ(box.default_text, "");
    EXPECT_EQ(box.maxcount, 1000);
    EXPECT_EQ(box.width, 500);
    EXPECT_EQ(box.height, 90);
    EXPECT_FALSE(box.only_ok);
    EXPECT_EQ(slurp(dir / "maze.mma"), saved());
    // 50 cells, a blank and two line-end bytes make 53 a line, and 50 lines make 2650.
    EXPECT_EQ(fs::file_size(dir / "maze.mma"), 2650u);
}

// Saving onto a file that is there asks first. OK replaces the file whole, so that Open gives
// the labyrinth just saved (an appended one would never be read); Cancel leaves it as it was.
TEST_F(Save, OntoAnExistingFileAsksThenReplacesItWhole)
{
    const fs::path file = dir / "maze.mma";
    // The file of two labyrinths is 5300 bytes long, twice what is saved over it, so overwriting
    // in place without truncation would leave the second half behind and fail the comparison.
    const struct {
        const char* name;
        std::string before;
        int answer;
        char fill;           // the labyrinth saved
        std::string after;   // the file afterwards
    } cases[] = {
        {"OK replaces a saved labyrinth", saved('+'), sys::IDOK, 'S', saved('S')},
        {"OK replaces a file of two labyrinths", saved('+') + saved('F'), sys::IDOK, 'S', saved('S')},
        {"Cancel saves nothing", saved('+'), sys::IDCANCEL, 'S', saved('+')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the starting contents back for each case, so no case depends on what the one before
        // it left.
        write(file, c.before);
        save_with(dir.string(), "maze", {c.answer}, c.fill);
        ASSERT_EQ(headless::message_boxes().size(), 1u);
        EXPECT_EQ(headless::message_boxes()[0].text, "\"maze.mma\" already exists. Replace it?");
        EXPECT_EQ(headless::message_boxes()[0].caption, "Prompt");
        EXPECT_EQ(headless::message_boxes()[0].style, 0x31u);
        EXPECT_EQ(slurp(file), c.after);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << "nothing is left beside the file";

        // Open reads what is in the file now.
        std::memset(arr, '*', sizeof arr);
        // The reader prints the player's position; it is captured and dropped to keep it out of
        // the test's output.
        testing::internal::CaptureStdout();
        sign_in_open(file.string());
        testing::internal::GetCapturedStdout();
        // After Cancel the grid in memory had been 'S' while the file still holds '+', so getting
        // '+' shows that the cells came from the file.
        EXPECT_EQ(grid_string(), join(labyrinth(c.answer == sys::IDOK ? c.fill : '+'), ""));
    }
}

// A file of the name beside the target (as a replace writes it) belongs to someone else: it is
// never written over or removed.
TEST_F(Save, ReplacingLeavesOtherFilesBesideAlone)
{
    write(dir / "maze.mma", saved('+'));
    write(dir / "maze.mma.new", "someone's notes");
    save_with(dir.string(), "maze", {sys::IDOK}, 'S');
    EXPECT_EQ(slurp(dir / "maze.mma"), saved('S'));
    EXPECT_EQ(slurp(dir / "maze.mma.new"), "someone's notes");
    // Exactly the labyrinth and the notes: whatever the replace wrote on its way must be gone
    // again.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(Save, NameHoldingAPathIsRefused)
{
    // Saving goes into a subfolder, so a name such as "../out" that got through would land in
    // `dir`, where the recursive scan at the end finds it.
    fs::create_directories(dir / "in");
    std::vector<std::string> refused = {"../out", "a/b", "..\\out", "sub\\x", "/abs"};
#if defined(_WIN32)
    // These characters are reserved in Windows file names but ordinary on other systems, hence the
    // condition.
    for (const char* name : {"c:x", "a*b", "what?", "say \"hi\"", "<x>", "a|b"})
        refused.push_back(name);
#endif
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        save_with((dir / "in").string(), name);
        ASSERT_EQ(headless::message_boxes().size(), 1u);
        EXPECT_EQ(headless::message_boxes()[0].text, ":( Save failed: the name cannot hold a path!");
        EXPECT_EQ(headless::message_boxes()[0].style, 0x10u);
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " was written";
}

TEST_F(Save, SavedFileReadsBackToTheSameGrid)
{
    save_with(dir.string(), "round trip");
    const std::string before = grid_string();
    // Wipes the grid after the copy was taken; otherwise an open that did nothing would pass.
    std::memset(arr, '*', sizeof arr);
    testing::internal::CaptureStdout();
    sign_in_open((dir / "round trip.mma").string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 0\n");
    EXPECT_EQ(grid_string(), before);
}

struct FolderCase {
    const char* name;
    std::string folder;  // below the test's folder
    std::string typed;
    std::string lands;  // the file that must appear, below the test's folder
};

std::ostream& operator<<(std::ostream& o, const FolderCase& c) { return o << c.name; }

// Takes the folder and save_with from Save and adds the table row as parameter; each row runs as a
// test of its own, in its own fresh folder.
class SaveWhere : public Save, public testing::WithParamInterface<FolderCase> {};

TEST_P(SaveWhere, FileLandsWhereThePlayerMeant)
{
    const FolderCase& c = GetParam();
    fs::create_directories(dir / c.folder);
    // The string keeps a trailing separator, so the "root/" case hands save a folder ending in one
    // and expects the name to follow it directly.
    std::string folder = (dir / c.folder).string();
    save_with(folder, c.typed);
    EXPECT_TRUE(headless::message_boxes().empty()) << headless::message_boxes()[0].text;
    // A file that landed elsewhere reads as empty here and fails the comparison.
    EXPECT_EQ(slurp(dir / c.lands), saved());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SaveWhere,
    testing::Values(FolderCase{"empty name", "e", "", "e/.mma"},
                    FolderCase{"trailing separator", "root/", "top", "root/top.mma"},
                    FolderCase{"accented folder", "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0", "n",
                               "Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0/n.mma"},
                    FolderCase{"emoji folder", "fun \xF0\x9F\x98\x80", "n", "fun \xF0\x9F\x98\x80/n.mma"},
                    FolderCase{"blanks and CJK in the name", "plain", "my \xE8\xBF\xB7\xE5\xAE\xAB & co",
                               "plain/my \xE8\xBF\xB7\xE5\xAE\xAB & co.mma"},
                    FolderCase{"a '~' in the name is taken as typed", "t", "a~b", "t/a~b.mma"}));

TEST_F(Save, FolderWithAThreeByteCharacterIsRefusedBeforeTheNameIsAsked)
{
    // Two characters of three UTF-8 bytes each. The same characters are accepted in the file name,
    // as the "blanks and CJK" case above shows; the refusal concerns the folder.
    const fs::path cjk = dir / "\xE8\xBF\xB7\xE5\xAE\xAB";
    fs::create_directories(cjk);
    save_with(cjk.string(), "never");
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text,
              ":( Save failed: File path cannot contain Chinese characters!");
    EXPECT_EQ(headless::message_boxes()[0].caption, "Prompt");
    EXPECT_EQ(headless::message_boxes()[0].style, 0x10u);
    // No input box was opened, which proves that the folder is checked before the name is asked.
    EXPECT_TRUE(headless::input_boxes().empty());
    EXPECT_TRUE(fs::is_empty(cjk));
}

TEST_F(Save, CancelsWriteNothingAndSayNothing)
{
    save_with("", "never");  // folder picker cancelled
    EXPECT_TRUE(headless::input_boxes().empty());
    save_with(dir.string(), std::nullopt);  // name box cancelled
    EXPECT_EQ(headless::input_boxes().size(), 1u);
    EXPECT_TRUE(headless::message_boxes().empty());
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Save, UnwritableFileIsReportedAndNothingIsLeft)
{
    // The folder is never created, and the emptiness check below shows that save does not create
    // it either.
    save_with((dir / "no such folder").string(), "maze");
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text, ":( Save failed: the file could not be written!");
    EXPECT_EQ(headless::message_boxes()[0].caption, "Prompt");
    EXPECT_EQ(headless::message_boxes()[0].style, 0x10u);
    EXPECT_TRUE(fs::is_empty(dir));

    fs::create_directories(dir / "taken.mma");  // a folder where the file should go
    // Two answers, because something of that name exists: the first OK lets the save go on, the
    // second closes the box that reports the failure.
    save_with(dir.string(), "taken", {sys::IDOK, sys::IDOK});
    ASSERT_EQ(headless::message_boxes().size(), 2u);
    EXPECT_EQ(headless::message_boxes()[1].text, ":( Save failed: the file could not be written!");
    EXPECT_TRUE(fs::is_directory(dir / "taken.mma"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A write that fails part-way (here: the file-size limit, standing in for a full disk) must not
// leave a truncated labyrinth behind: an earlier file stays as it was, a new one is removed.
TEST_F(Save, WriteFailingPartWayLeavesNoBrokenLabyrinth)
{
    const struct {
        const char* name;
        bool existed;
        // Must stay below the 2650 bytes of a full save, so that the write starts and then breaks
        // off: 1000 bytes hold 18 whole lines of 53 and 46 bytes of the next.
        rlim_t limit;
    } cases[] = {{"replacing a saved labyrinth", true, 1000}, {"a new file", false, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "maze.mma";
        fs::remove(file);
        // Has to happen before the limit is lowered, or this write would be cut short as well.
        if (c.existed) write(file, saved());
        // By default this signal ends the process when a write passes the limit; ignored, the
        // write fails with an error that save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
        // without privileges.
        small.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        save_with(dir.string(), "maze", {sys::IDOK, sys::IDOK}, 'S');
        // The limit covers the whole process, so it is lifted as soon as save returns, before the
        // checks run.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, SIG_DFL);

        const auto& boxes = headless::message_boxes();
        // An existing file brings up the replace question before the error; a new file brings up
        // the error alone.
        ASSERT_EQ(boxes.size(), c.existed ? 2u : 1u);
        EXPECT_EQ(boxes.back().text, ":( Save failed: the file could not be written!");
        if (c.existed) {
            // The attempted save used 'S' and the old file '+', so equality means that the old
            // contents survived whole.
            EXPECT_EQ(slurp(file), saved());
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), c.existed ? 1 : 0);
    }
}

TEST_F(Save, GridWithoutALabyrinthIsNotWritten)
{
    headless::Script script;
    script.answer_message_box(sys::IDOK);
    start(std::move(script));
    std::memset(arr, 0, sizeof arr);  // a failed open at start leaves the zero grid
    save();
    ASSERT_EQ(headless::message_boxes().size(), 1u);
    EXPECT_EQ(headless::message_boxes()[0].text, ":( Nothing to save: there is no complete labyrinth!");
    EXPECT_EQ(headless::message_boxes()[0].style, 0x10u);
    // The grid is checked before the folder is asked for, which is why the script holds no folder
    // answer.
    EXPECT_EQ(headless::folder_dialogs(), 0);
}

// ---- opening through the chooser --------------------------------------------------------------

TEST_F(GameFixture, OpenAsksTheSaveChooserAndLoadsTheChosenFile)
{
    // The name mixes a two-byte and a three-byte character, so opening must accept what save
    // refuses in a folder.
    const fs::path file = fresh_dir() / "chosen \xC3\xA9\xE8\xBF\xB7.mma";
    write(file, join(with_zeros({{4, 4}}), " \r\n"));
    headless::Script script;
    // The answers are used in order: the first sign_in gets the file, the second an empty string,
    // which stands for Cancel.
    script.answer_save_file(file.string());
    script.answer_save_file("");
    start(std::move(script));

    testing::internal::CaptureStdout();
    sign_in();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "4 4\n");
    EXPECT_EQ(role.x, 4);
    EXPECT_EQ(role.y, 4);
    ASSERT_EQ(headless::save_dialogs().size(), 1u);
    // The filter contains null characters, so the length is given; without it the string would end
    // at the first one. The parts add up as 25 + 1 + 5 + 1 + 15 + 1 + 3 + 2 = 53.
    EXPECT_EQ(headless::save_dialogs()[0].filter,
              std::string("Mathematica Files (*.mma)\0*.mma\0All Files (*.*)\0*.*\0\0", 53));
    EXPECT_EQ(headless::save_dialogs()[0].default_extension, "mma");

    const std::string loaded = grid_string();
    sign_in();  // cancelled: nothing changes, nothing is shown
    EXPECT_EQ(grid_string(), loaded);
    EXPECT_TRUE(headless::message_boxes().empty());
}

// Needs no fixture, as the functions under test take nothing but a string or a byte.
TEST(ThreeByteCheck, TableOfStrings)
{
    const struct {
        std::string text;
        bool chinese;
    } cases[] = {
        {"C:\\Users\\plain", false},
        {"C:\\Caf\xC3\xA9", false},       // two-byte sequences pass
        {"C:\\\xF0\x9F\x98\x80", false},  // a four-byte sequence passes
        {"C:\\\xE8\xBF\xB7", true},       // CJK
        {"\xE2\x82\xAC", true},           // U+20AC, also three bytes
        {"ab\xE8\xBF", false},            // a lead byte in the last two positions
        {"ab\xE8\x41\x80", false},        // not followed by continuation bytes
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsChinese(c.text), c.chinese) << c.text;
    // The edges of the range: lead bytes of three-byte UTF-8 sequences run from 0xE0 to 0xEF, with
    // two-byte leads below and four-byte leads above.
    EXPECT_FALSE(isChineseStartByte(0xDF));
    EXPECT_TRUE(isChineseStartByte(0xE0));
    EXPECT_TRUE(isChineseStartByte(0xEF));
    EXPECT_FALSE(isChineseStartByte(0xF0));
}

}  // namespace
}  // namespace qirn_test
