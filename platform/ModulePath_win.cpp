#include "platform/ModulePath_win.h"

std::wstring ModuleFilePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    // Beyond 0x10000 characters lies no path that Windows allows.
    while (path.size() <= 0x10000) {
        const DWORD length = ::GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) break;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // cut off: ask again with room to spare
    }
    return std::wstring();
}
