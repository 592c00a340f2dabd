#include "settings/DataFolders_win.h"

#include "platform/Cp932Text_win.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

// One level, default security; a folder that cannot be made shows later as missing files.
void CreateFolderIfMissing(const std::string& path) {
    const std::wstring wide = WideFromCp932(path);
    if (!PathIsDirectoryW(wide.c_str())) CreateDirectoryW(wide.c_str(), nullptr);
}

}  // namespace

bool PrepareDataFolders(std::string& dataFolder) {
    // The path at once, with no item list between: under Wine the list's way loads OLE for its
    // memory, which cost every start about 5 ms before the window.
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        return false;
    return PrepareDataFoldersIn(Cp932FromWide(path), dataFolder);
}

bool PrepareDataFoldersIn(const std::string& commonAppData, std::string& dataFolder) {
    // An empty path would put the folders at the current drive's root.
    if (commonAppData.empty()) return false;
    dataFolder = commonAppData + "\\Tovrel\\";
    // Parent first: CreateDirectoryW makes only the last level of a path.
    CreateFolderIfMissing(dataFolder);
    CreateFolderIfMissing(dataFolder + "Log");
    return true;
}
