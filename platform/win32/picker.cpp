// The folder picker: the system's item dialog in folder mode, COM opened and closed per call.
#include "system.h"  // before windows.h, whose macros share names with its constants

#include "backend.h"
#include "wide.h"

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace plat::backend {
namespace {

using sys::PickerVariant;

void report(PickerVariant variant, const char* what, HRESULT hr)
{
    if (variant != PickerVariant::game) return;
    std::fprintf(stderr, "%s%lx\n", what, static_cast<unsigned long>(static_cast<ULONG>(hr)));
    std::fflush(stderr);
}

}  // namespace

std::string pick_folder(PickerVariant variant)
{
    std::wstring folderPath;

    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(hr)) {
        report(variant, "Failed to initialize COM library: ", hr);
        return {};
    }

    IFileDialog* pFileDialog = nullptr;
    hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                          reinterpret_cast<void**>(&pFileDialog));
    if (FAILED(hr)) {
        report(variant, "Failed to create file dialog: ", hr);
        CoUninitialize();
        return {};
    }

    DWORD dwOptions = 0;
    pFileDialog->GetOptions(&dwOptions);
    pFileDialog->SetOptions(dwOptions | FOS_PICKFOLDERS);

    if (SUCCEEDED(pFileDialog->Show(nullptr))) {
        IShellItem* pItem = nullptr;
        if (SUCCEEDED(pFileDialog->GetResult(&pItem))) {
            PWSTR pszFilePath = nullptr;
            if (SUCCEEDED(pItem->GetDisplayName(SIGDN_FILESYSPATH, &pszFilePath))) {
                folderPath = pszFilePath;
                CoTaskMemFree(pszFilePath);
            }
            pItem->Release();
        }
    }
    pFileDialog->Release();
    CoUninitialize();

    // After COM is closed. Surrogate pairs become four-byte sequences; a name with an unpaired
    // surrogate has no UTF-8 form and counts as a failure (empty result).
    return plat::win::narrow(folderPath);
}

}  // namespace plat::backend
