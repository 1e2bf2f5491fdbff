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
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  (L"qirn-installer a b \u00e9 " + std::to_wstring(GetCurrentProcessId()));
        ASSERT_TRUE(fs::create_directories(folder_));
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The file's text once it has some, or "" when none came within the limit.
    static std::string text_of(const fs::path& file, std::chrono::seconds limit)
    {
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
    ASSERT_TRUE(sys::start_shell_command("echo piped& echo second>> \"" + path + "\""));
    const std::string text = text_of(marker, std::chrono::seconds(30));
    EXPECT_NE(text.find("second"), std::string::npos) << text;
}

}  // namespace
