// Holds a file open as another program would (a scanner, an editor): prints "waiting", waits until
// the file exists, opens it without sharing reading, writing or deleting, prints "held" and keeps
// it open for the given time. For the installer's wine test.
//   hold_file.exe <path> <milliseconds to hold> [<milliseconds to wait for it>]
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 2;
    const std::wstring path = argv[1];
    const DWORD hold = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    const DWORD wait = argc > 3 ? static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)) : 60000;
    // The caller starts its run once this shows: a holder that is still starting would be late.
    std::puts("waiting");
    std::fflush(stdout);
    const DWORD start = GetTickCount();
    HANDLE file = INVALID_HANDLE_VALUE;
    // Polled as fast as a scanner that watches the folder: it must get the file before the
    // program that made it goes on.
    while (file == INVALID_HANDLE_VALUE) {
        file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) break;
        if (GetTickCount() - start > wait) return 1;
        Sleep(1);
    }
    std::puts("held");
    std::fflush(stdout);
    Sleep(hold);
    CloseHandle(file);
    return 0;
}
