// The Windows system facade under wine: long and non-ASCII paths, starting detached programs,
// the command-line quoting, and the folder picker's failure path.
#include "system.h"  // before windows.h, whose macros share names with its constants

#include "command_line.h"
#include "utf16.h"
#include "wide.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <fcntl.h>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using plat::win::narrow;
using plat::win::widen;

std::string u8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::wstring module_path()
{
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return buffer;
}

// The probe program sits beside this test program.
std::wstring probe_path() { return fs::path(module_path()).parent_path() / L"qirn_win32_probe.exe"; }

// A file of `size` bytes that takes no room: marked sparse and its end set past nothing written.
// (The runtime's resize_file refuses to grow a file past the drive's free space, sparse or not.)
bool make_sparse_file(const std::wstring& path, std::int64_t size)
{
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    // Not every file system keeps sparse files; the size is set all the same.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    const bool sized = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return sized;
}

// A fresh folder under the temporary folder, removed afterwards.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1];
        ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
        root_ = fs::path(temp) / (L"qirn-facade-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(GetTickCount()));
        ASSERT_TRUE(fs::create_directories(root_));
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(fs::path(L"\\\\?\\" + root_.wstring()), ignored);
    }
    std::string root() const { return narrow(root_.wstring()); }

    // A folder below the root past the classic 260-character limit, with CJK and emoji names.
    std::string long_folder() const
    {
        std::string folder = root();
        const std::string parts[] = {u8(u8"数据文件夹-"), u8(u8"emoji-😀-"), u8(u8"Ünïcödé-"), "plain-"};
        for (int i = 0; folder.size() < 340; ++i)
            folder += "\\" + parts[i % 4] + std::string(40, 'x') + std::to_string(i);
        return folder;
    }

    fs::path root_;
};

bool is_directory(const std::string& path)
{
    const DWORD a = GetFileAttributesW(plat::win::file_path(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool copy_file(const std::wstring& from, const std::string& to)
{
    return CopyFileW(from.c_str(), plat::win::file_path(to).c_str(), FALSE) != 0;
}

std::string read_all(const std::string& path)
{
    sys::File f = sys::open_file(path, "rb");
    if (!f) return {};
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;)
        text.append(buffer, n);
    return text;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Runs a program and waits for it; its exit status, or minus the system's error code when it did
// not start.
int run_and_wait(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::wstring> wide_args;
    for (const auto& a : args)
        wide_args.push_back(widen(a));
    const std::wstring application = plat::win::file_path(program);
    std::wstring command = plat::win::build_command_line(widen(program), wide_args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        return -static_cast<int>(GetLastError());
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(status);
}

std::string wait_for_file(const std::string& path, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (std::string text = read_all(path); !text.empty()) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// ---- Files and folders with long and non-ASCII names ----

using Paths = TempDir;

TEST_F(Paths, CreateDirectoriesBuildsALongUnicodeTreeAndAcceptsAnExistingOne)
{
    const std::string folder = long_folder();
    ASSERT_GT(widen(folder).size(), 300u);
    ASSERT_TRUE(sys::create_directories(folder));
    EXPECT_TRUE(is_directory(folder));
    EXPECT_TRUE(sys::create_directories(folder)) << "an existing folder is no error";
    EXPECT_TRUE(sys::create_directories(folder + "\\")) << "a trailing separator is no error";
}

TEST_F(Paths, OpenFileWritesReadsAndRemovesInALongUnicodeFolder)
{
    const std::string folder = long_folder();
    ASSERT_TRUE(sys::create_directories(folder));
    const std::string file = folder + "\\" + u8(u8"迷宫 😀 é.mma");
    const std::string content = "line one\r\nline two\r\n";
    {
        sys::File f = sys::open_file(file, "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f.get()), content.size());
    }
    {
        sys::File f = sys::open_file(file, "ab");
        ASSERT_TRUE(f);
        std::fputs("tail", f.get());
    }
    EXPECT_EQ(read_all(file), content + "tail");
    // The name on disk is the one given, character for character.
    EXPECT_TRUE(fs::exists(fs::path(L"\\\\?\\" + widen(file))));
    EXPECT_TRUE(sys::remove_file(file));
    EXPECT_FALSE(sys::open_file(file, "rb"));
    EXPECT_FALSE(sys::remove_file(file)) << "removing a missing file is reported";
}

TEST_F(Paths, CreateDirectoriesFailsWhereAFileBlocksThePath)
{
    const std::string file = root() + "\\blocker";
    ASSERT_TRUE(sys::open_file(file, "wb"));
    EXPECT_FALSE(sys::create_directories(file + "\\below"));
    EXPECT_FALSE(sys::create_directories(file));
}

TEST_F(Paths, MalformedUtf8NamesNothing)
{
    EXPECT_FALSE(sys::open_file(root() + "\\bad\xC3", "wb"));
    EXPECT_FALSE(sys::create_directories(root() + "\\bad\xFF"));
}

TEST_F(Paths, ChangeDirectoryToAUnicodeFolderMakesRelativeNamesLandThere)
{
    const std::string folder = root() + "\\" + u8(u8"工作 dir é 😀");
    ASSERT_TRUE(sys::create_directories(folder));
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(sys::change_directory(folder));
    {
        ASSERT_TRUE(sys::open_file("relative.txt", "wb"));
    }
    SetCurrentDirectoryW(before);
    EXPECT_TRUE(fs::exists(fs::path(widen(folder)) / L"relative.txt"));
    EXPECT_FALSE(sys::change_directory(root() + "\\missing"));
}

// A folder too long to be the system's current directory still serves as the base of relative
// names, with forward slashes as the game writes them; a later short folder takes over again.
TEST_F(Paths, ChangeDirectoryToALongFolderMakesRelativeNamesLandThere)
{
    const std::string folder = long_folder();
    ASSERT_TRUE(sys::create_directories(folder + "\\other_image"));
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(sys::change_directory(folder));
    {
        sys::File f = sys::open_file("other_image/picture.png", "wb");
        ASSERT_TRUE(f);
        ASSERT_GE(std::fputs("x", f.get()), 0);
    }
    EXPECT_TRUE(is_directory(folder + "\\other_image"));
    EXPECT_TRUE(sys::open_file(folder + "\\other_image\\picture.png", "rb"));
    EXPECT_TRUE(sys::remove_file("other_image/picture.png"));
    EXPECT_FALSE(sys::open_file(folder + "\\other_image\\picture.png", "rb"));

    ASSERT_TRUE(sys::change_directory(narrow(before)));
    {
        ASSERT_TRUE(sys::open_file("back-home.txt", "wb"));
    }
    EXPECT_TRUE(fs::exists(fs::path(before) / L"back-home.txt"));
    fs::remove(fs::path(before) / L"back-home.txt");
}

// Whether something is at a path looks where opening it would: by a long name, and by a name
// relative to a working folder too long to be the system's current directory.
TEST_F(Paths, FileExistsLooksWhereOpenFileDoes)
{
    const std::string folder = long_folder();
    ASSERT_TRUE(sys::create_directories(folder));
    const std::string name = u8(u8"迷宫 é.mma");
    {
        ASSERT_TRUE(sys::open_file(folder + "\\" + name, "wb"));
    }
    EXPECT_TRUE(sys::file_exists(folder + "\\" + name));
    EXPECT_TRUE(sys::file_exists(folder)) << "a folder is something";
    EXPECT_FALSE(sys::file_exists(folder + "\\missing.mma"));
    EXPECT_FALSE(sys::file_exists(root() + "\\no such folder\\missing.mma"));
    EXPECT_FALSE(sys::file_exists(""));

    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(sys::change_directory(folder));
    const bool relative_found = sys::file_exists(name);
    const bool missing_found = sys::file_exists("missing.mma");
    ASSERT_TRUE(sys::change_directory(narrow(before)));
    EXPECT_TRUE(relative_found);
    EXPECT_FALSE(missing_found);
}

// Only a regular file within the bound is read: a folder and a device are refused by their kind
// (a device never read from), a larger file without being read, a missing one with the system's
// own words.
TEST_F(Paths, ReadRegularFileReadsOnlyARegularFileWithinTheBound)
{
    using Status = sys::FileContent::Status;
    const std::string file = root() + "\\" + u8(u8"迷宫 é.mma");
    {
        sys::File f = sys::open_file(file, "wb");
        ASSERT_TRUE(f);
        ASSERT_GE(std::fputs("abc", f.get()), 0);
    }
    const sys::FileContent whole = sys::read_regular_file(file, 3);
    EXPECT_EQ(whole.status, Status::read);
    EXPECT_EQ(whole.bytes, "abc");
    EXPECT_EQ(sys::read_regular_file(file, 2).status, Status::too_large);

    const std::string big = root() + "\\big.mma";
    ASSERT_TRUE(make_sparse_file(widen(big), std::int64_t{2} << 30));
    ASSERT_EQ(fs::file_size(fs::path(widen(big))), std::uintmax_t{2} << 30);
    EXPECT_EQ(sys::read_regular_file(big, std::size_t{16} << 20).status, Status::too_large);

    EXPECT_EQ(sys::read_regular_file(root(), 100).status, Status::folder);
    EXPECT_EQ(sys::read_regular_file("NUL", 100).status, Status::not_regular);

    const sys::FileContent missing = sys::read_regular_file(root() + "\\missing.mma", 100);
    EXPECT_EQ(missing.status, Status::failed);
    EXPECT_FALSE(missing.reason.empty());
    EXPECT_EQ(missing.reason.find("error "), std::string::npos) << "no words of the system's: " << missing.reason;
    EXPECT_NE(missing.reason.back(), '\n');
}

// A relative path means the same file after the program changes folder: resolved against the
// working directory when it is asked; an absolute path stays where it points.
TEST_F(Paths, AbsolutePathResolvesAgainstTheWorkingDirectoryOfTheMoment)
{
    const std::string folder = root() + "\\" + u8(u8"started here é");
    ASSERT_TRUE(sys::create_directories(folder + "\\saves"));
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(sys::change_directory(folder));
    const std::string typed = sys::absolute_path("saves\\short.mma");
    const std::string up = sys::absolute_path("..\\x.mma");
    ASSERT_TRUE(sys::change_directory(narrow(before)));
    EXPECT_EQ(typed, folder + "\\saves\\short.mma");
    EXPECT_EQ(up, root() + "\\x.mma");
    EXPECT_EQ(sys::absolute_path(folder + "\\a.mma"), folder + "\\a.mma");
}

// ---- The program's own path and starting programs ----

using Programs = TempDir;

// Past 260 UTF-8 bytes but below 260 UTF-16 units: the narrow form no longer fits the classic
// buffer. (Folders past 260 UTF-16 units are covered by the window harness: wine starts such a
// program only from its own command line, not through CreateProcessW.)
TEST_F(Programs, ProgramPathIsWholeInAUnicodeFolder)
{
    std::string folder = root();
    for (int i = 0; folder.size() < 300; ++i)
        folder += "\\" + u8(u8"数据文件夹迷宫路径😀é-") + std::to_string(i);
    ASSERT_TRUE(sys::create_directories(folder));
    const std::string copy = folder + "\\" + u8(u8"探针 😀.exe");
    ASSERT_LT(widen(copy).size(), 250u);
    ASSERT_GT(copy.size(), 260u);
    ASSERT_TRUE(copy_file(probe_path(), copy));
    const std::string marker = root() + "\\marker.txt";
    ASSERT_EQ(run_and_wait(copy, {marker}), 0);
    const auto got = lines(read_all(marker));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], copy);
}

TEST_F(Programs, StartDetachedRunsAProgramInAFolderWithBlanksAndCommandCharacters)
{
    const std::string folder = root() + "\\" + u8(u8"a b & c (x) ^% 中 😀");
    ASSERT_TRUE(sys::create_directories(folder));
    const std::string copy = folder + "\\probe & co.exe";
    ASSERT_TRUE(copy_file(probe_path(), copy));
    const std::string marker = root() + "\\detached.txt";
    const std::vector<std::string> args = {"with blank", "quote\"inside", "trail\\",
                                           "",           u8(u8"数据 é"),  "&echo x"};
    std::vector<std::string> all = {marker};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_TRUE(sys::start_detached(copy, all));
    const auto got = lines(wait_for_file(marker, std::chrono::seconds(30)));
    ASSERT_EQ(got.size(), args.size() + 2) << "the probe wrote nothing or lost arguments";
    EXPECT_EQ(got[0], copy);
    for (std::size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(got[i + 1], args[i]) << "argument " << i;
    EXPECT_EQ(got.back(), "end");
}

TEST_F(Programs, StartDetachedReportsAMissingProgram)
{
    EXPECT_FALSE(sys::start_detached(root() + "\\missing.exe"));
}

// The bests' store is replaced whole: the new file takes the old one's name in one step, also in a
// long folder with any characters; a failed replace leaves the old file as it was.
TEST_F(Paths, ReplaceFilePutsTheNewFileOverTheOldOne)
{
    const std::string folder = long_folder();
    ASSERT_TRUE(sys::create_directories(folder));
    const std::string file = folder + "\\" + u8(u8"bests é 迷.txt");
    const auto write = [](const std::string& path, const std::string& text) {
        sys::File f = sys::open_file(path, "wb");
        return f && std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
    };
    ASSERT_TRUE(write(file, "old\n"));
    ASSERT_TRUE(write(file + ".new", "new\n"));
    EXPECT_TRUE(sys::replace_file(file + ".new", file));
    EXPECT_EQ(read_all(file), "new\n");
    EXPECT_FALSE(sys::file_exists(file + ".new"));
    EXPECT_FALSE(sys::replace_file(file + ".gone", file)) << "a missing file replaces nothing";
    EXPECT_EQ(read_all(file), "new\n");
}

TEST(DataFolder, IsTheUsersExistingApplicationDataFolder)
{
    const std::string data = sys::user_data_folder();
    ASSERT_FALSE(data.empty());
    EXPECT_TRUE(is_directory(data)) << data;
    wchar_t expected[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", expected, MAX_PATH), 0u);
    EXPECT_EQ(widen(data), std::wstring(expected));
}

// ---- Command-line quoting: what CommandLineToArgvW splits back ----

TEST(CommandLine, EveryArgumentComesBackWhole)
{
    const std::vector<std::wstring> args = {
        L"plain", L"two words",         L"",          L"trail\\",       L"trail two\\\\", L"a\\\"b",
        L"\"",    L"\\\\server\\share", L"tab\there", L"C:\\a b & c\\", L"\\\\\"",        L"mid\\\\dle"};
    const std::wstring program = L"C:\\Program Files\\a & b\\game.exe";
    const std::wstring line = plat::win::build_command_line(program, args);
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, static_cast<int>(args.size()) + 1) << narrow(line);
    EXPECT_EQ(std::wstring(argv[0]), program);
    for (std::size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(std::wstring(argv[i + 1]), args[i]) << "argument " << i;
    LocalFree(argv);
}

// ---- The folder picker's failure path ----

// Captures what is written to the standard error stream while `body` runs.
template <class Body>
std::string capture_stderr(Body body)
{
    std::fflush(stderr);
    wchar_t temp[MAX_PATH + 1], name[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    GetTempFileNameW(temp, L"err", 0, name);
    const int saved = _dup(_fileno(stderr));
    FILE* sink = _wfopen(name, L"wb");
    _dup2(_fileno(sink), _fileno(stderr));
    body();
    std::fflush(stderr);
    _dup2(saved, _fileno(stderr));
    _close(saved);
    std::fclose(sink);
    std::ifstream in(name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DeleteFileW(name);
    return text;
}

TEST(FolderPicker, OnAMultithreadedThreadGivesEmptyAndOnlyTheGameReports)
{
    std::string game_result = "unset", installer_result = "unset", game_err, installer_err;
    HRESULT after = S_OK;
    std::thread worker([&] {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        game_err = capture_stderr([&] { game_result = sys::pick_folder(sys::PickerVariant::game); });
        installer_err =
            capture_stderr([&] { installer_result = sys::pick_folder(sys::PickerVariant::installer); });
        // The thread is still in its multithreaded apartment: the picker left it as it was.
        after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(after)) CoUninitialize();
        CoUninitialize();
    });
    worker.join();
    EXPECT_EQ(game_result, "");
    EXPECT_EQ(installer_result, "");
    EXPECT_EQ(game_err, "Failed to initialize COM library: 80010106\n");
    EXPECT_EQ(installer_err, "");
    EXPECT_EQ(after, S_FALSE);
}

// ---- The game executable's resources ----

#ifdef QIRN_GAME_EXE
TEST(GameExecutable, CarriesTheIconGroupAndTheManifest)
{
    std::string path = QIRN_GAME_EXE;
    if (path.front() == '/') {  // a path of the build host: wine's drive Z
        path = "Z:" + path;
        for (char& c : path)
            if (c == '/') c = '\\';
    }
    HMODULE module = LoadLibraryExW(widen(path).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << path;

    HRSRC group = FindResourceW(module, L"QIRN", reinterpret_cast<LPCWSTR>(RT_GROUP_ICON));
    ASSERT_NE(group, nullptr) << "no icon group QIRN";
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, group)));
    ASSERT_GE(SizeofResource(module, group), 6u);
    auto word = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(word(2), 1u) << "icon type";
    ASSERT_EQ(word(4), 9u) << "images in the group";
    ASSERT_GE(SizeofResource(module, group), 6u + 9 * 14);
    std::vector<unsigned> sizes;
    for (unsigned i = 0; i < 9; ++i) {
        const std::size_t entry = 6 + i * 14;
        sizes.push_back(bytes[entry] == 0 ? 256 : bytes[entry]);
        EXPECT_EQ(word(entry + 6), 32u) << "bits per pixel of image " << i;
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<unsigned>{16, 24, 32, 48, 64, 72, 96, 128, 256}));

    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_MANIFEST));
    ASSERT_NE(manifest, nullptr) << "no application manifest";
    const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                           SizeofResource(module, manifest));
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    for (const char* os : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                           "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                           "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
        EXPECT_NE(text.find(os), std::string::npos) << "supported system " << os;
    // Sharp at every display scale: per-monitor v2 with the older forms as fallback, inside the
    // application's settings; and version 6 of the common controls.
    const auto settings = text.find("<windowsSettings>"), settings_end = text.find("</windowsSettings>");
    for (const char* entry :
         {">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>",
          "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">",
          "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"}) {
        const auto at = text.find(entry);
        EXPECT_TRUE(at != std::string::npos && at > settings && at < settings_end) << entry;
    }
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(text.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos);
    FreeLibrary(module);
}
#endif

}  // namespace
