// The installer's own system calls under wine.
#include "installer_system.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A fresh folder with blanks and an accent in its name under the temporary folder, removed
// afterwards.
class ShellCommand : public ::testing::Test {
protected:
    // The process id keeps two test programs running at once out of each other's folder. Tests of
    // one process share the name, so each relies on TearDown having removed it.
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  (L"qirn-installer a b \u00e9 " + std::to_wstring(GetCurrentProcessId()));
        // create_directories returns false for a folder that already exists, so a leftover from an
        // earlier test stops this one here.
        ASSERT_TRUE(fs::create_directories(folder_));
    }
    void TearDown() override
    {
        // With an error_code remove_all reports a failure without throwing, so a file that a
        // started script still holds does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The file's text once it has some, or "" when none came within the limit.
    static std::string text_of(const fs::path& file, std::chrono::seconds limit)
    {
        // A file that is not there yet reads as empty text, so a missing and an empty file are
        // both polled again after 100 ms.
        for (const auto end = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!text.empty()) return text;
        }
        return {};
    }

    fs::path folder_;
};

TEST_F(ShellCommand, RunsInTheCommandProcessorWithoutWaiting)
{
    const fs::path marker = folder_ / L"shell.txt";
    const std::u8string utf8 = marker.u8string();
    const std::string path(utf8.begin(), utf8.end());
    // "&" and ">>" mean something to the command processor alone, so "second" in the file shows
    // that it ran the line. The call may return before that, hence the wait in text_of.
    ASSERT_TRUE(sys::start_shell_command("echo piped& echo second>> \"" + path + "\""));
    const std::string text = text_of(marker, std::chrono::seconds(30));
    EXPECT_NE(text.find("second"), std::string::npos) << text;
}

std::string utf8_of(const fs::path& p)
{
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

void write_text(const fs::path& file, const std::string& text)
{
    // Binary mode keeps the CR LF of the batch texts; text mode would write CR CR LF. The stream
    // closes on return, before a script is started.
    std::ofstream out(file, std::ios::binary);
    out << text;
}

TEST_F(ShellCommand, StartBatchWaitsForTheScriptsFirstLine)
{
    // In a folder whose name the command line would expand: the script is found by its plain name.
    const fs::path folder = folder_ / L"100% %PATH% & x";
    ASSERT_TRUE(fs::create_directories(folder));
    write_text(folder / L"ok.bat", "@echo off\r\necho qirn: started\r\necho done> done.txt\r\n");
    EXPECT_TRUE(sys::start_batch(utf8_of(folder), "ok.bat", "qirn: started", 30000));
    // The script names done.txt without a folder, so the file appears here only if the script runs
    // with this folder as its current one.
    EXPECT_NE(text_of(folder / L"done.txt", std::chrono::seconds(30)).find("done"), std::string::npos)
        << "the script goes on after its first line, in its own folder";

    // A script that ends without the line, and one that is not there, did not start.
    write_text(folder / L"silent.bat", "@echo off\r\nexit /b 0\r\n");
    // The script ends with status 0 and is still refused: the awaited line decides, not the
    // status.
    EXPECT_FALSE(sys::start_batch(utf8_of(folder), "silent.bat", "qirn: started", 30000));
    EXPECT_FALSE(sys::start_batch(utf8_of(folder), "missing.bat", "qirn: started", 30000));
}

TEST_F(ShellCommand, StartBatchFailsForAScriptHeldByAnotherProgram)
{
    write_text(folder_ / L"held.bat", "@echo off\r\necho qirn: started\r\n");
    // Share mode 0 refuses any other open of the file, even for reading, until the handle is
    // closed.
    HANDLE held = CreateFileW((folder_ / L"held.bat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(sys::start_batch(utf8_of(folder_), "held.bat", "qirn: started", 30000));
    CloseHandle(held);
    // The same script starts once the handle is closed, which ties the failure above to the lock
    // and not to the script or its folder.
    EXPECT_TRUE(sys::start_batch(utf8_of(folder_), "held.bat", "qirn: started", 30000));
}

TEST_F(ShellCommand, LastFileErrorNamesTheCause)
{
    const std::string file = utf8_of(folder_ / L"locked.txt");
    write_text(folder_ / L"locked.txt", "x");
    HANDLE held = CreateFileW((folder_ / L"locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const unsigned char byte = 1;
    EXPECT_FALSE(sys::write_whole_file(file, {&byte, 1}));
    EXPECT_EQ(sys::last_file_error(), sys::FileError::in_use);
    CloseHandle(held);
    // The removal comes after CloseHandle, since a handle that shares nothing also blocks
    // deleting.
    EXPECT_TRUE(sys::remove_file_patiently(file));
    EXPECT_FALSE(fs::exists(folder_ / L"locked.txt"));
}

TEST_F(ShellCommand, ARemovedReadOnlyFileIsGone)
{
    const fs::path file = folder_ / L"read only.txt";
    write_text(file, "x");
    // Windows does not delete a file with this attribute set, so the removal has to deal with the
    // attribute first. write_access must not take it for a refusal either.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(sys::write_access(utf8_of(file)), sys::WriteAccess::possible);
    EXPECT_TRUE(sys::remove_file_patiently(utf8_of(file)));
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
