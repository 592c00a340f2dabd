#include "settings/DataFolders_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

// A PIDL the shell handed out, freed by the shell: CoTaskMemFree would load OLE for it, at
// every start, before the window.
using CItemIdList = CUniqueHandle<NullHandleTraits<LPITEMIDLIST, &::ILFree>>;

// One level, default security; a folder that cannot be made shows later as missing files.
void CreateFolderIfMissing(const std::string& path) {
    const std::wstring wide = WideFromCp932(path);
    if (!PathIsDirectoryW(wide.c_str())) CreateDirectoryW(wide.c_str(), nullptr);
}

}  // namespace

bool PrepareDataFolders(std::string& dataFolder) {
    CItemIdList pidl;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_APPDATA, pidl.Receive())) ||
        !pidl) {
        return false;
    }
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(pidl.Get(), path)) return false;
    return PrepareDataFoldersIn(Cp932FromWide(path), dataFolder);
}

bool PrepareDataFoldersIn(const std::string& commonAppData, std::string& dataFolder) {
    if (commonAppData.empty()) return false;
    dataFolder = commonAppData + "\\Tovrel\\";
    CreateFolderIfMissing(dataFolder);
    CreateFolderIfMissing(dataFolder + "Log");
    return true;
}
