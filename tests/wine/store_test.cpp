// Two Windows programs in one wine prefix keep bests in the game's store at the same moment:
// every best of both is there afterwards.
#include "system.h"  // before windows.h, whose macros share names with its constants

#include "wide.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::wstring writer_path()
{
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return fs::path(buffer).parent_path() / L"qirn_store_writer.exe";
}

HANDLE start(const std::wstring& command)
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = command;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

TEST(Store, TwoGamesInOnePrefixKeepEveryBest)
{
    const fs::path go = fs::temp_directory_path() / ("qirn-go-" + std::to_string(GetCurrentProcessId()));
    fs::remove(go);
    // Numbers of this run only, so that what an earlier run kept counts for nothing.
    const unsigned long long base = (static_cast<unsigned long long>(std::time(nullptr)) % 400000ull) * 10000ull;
    constexpr int COUNT = 40;
    HANDLE games[2];
    for (int g = 0; g < 2; g++) {
        const std::wstring command = L"\"" + writer_path() + L"\" \"" + go.wstring() + L"\" " +
                                     std::to_wstring(base + 1000ull * g) + L" " + std::to_wstring(COUNT);
        games[g] = start(command);
        ASSERT_NE(games[g], nullptr) << "could not start " << plat::win::narrow(writer_path());
    }
    std::ofstream(go) << "go\n";
    for (HANDLE game : games) {
        ASSERT_EQ(WaitForSingleObject(game, 60000), WAIT_OBJECT_0);
        DWORD status = 1;
        GetExitCodeProcess(game, &status);
        EXPECT_EQ(status, 0u);
        CloseHandle(game);
    }
    fs::remove(go);
    std::ifstream in(fs::path(plat::win::widen(sys::user_data_folder())) / L"qirn" / L"bests.txt", std::ios::binary);
    const std::string store{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int lost = 0;
    for (int g = 0; g < 2; g++)
        for (int k = 0; k < COUNT; k++) {
            const std::string line = "\nn" + std::to_string(base + 1000ull * g + k) + " " + std::to_string(100 + k) +
                                     " " + std::to_string(5000 + k) + "\n";
            lost += store.find(line) == std::string::npos;
        }
    EXPECT_EQ(lost, 0) << "bests lost of " << 2 * COUNT;
}

}  // namespace
