/*
 * Asks Windows for a module's path with a buffer that doubles until the answer fits, then cuts the
 * folder or the bare name out of it by plain string searches.
 */
#include "platform/ModulePath_win.h"

#include "platform/Cp932Text_win.h"

std::wstring ModuleFilePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    // Beyond 0x10000 characters lies no path that Windows allows.
    while (path.size() <= 0x10000) {
        const DWORD length =
            ::GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) break;
        // A cut-off path fills the whole buffer, so only a shorter count proves completeness: 260
        // characters hold at most 259 and the terminator.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // cut off: ask again with room to spare
    }
    return std::wstring();
}

std::wstring ModuleFolder(HMODULE module) {
    const std::wstring path = ModuleFilePath(module);
    const size_t cut = path.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::string ModuleName(HMODULE module) {
    const std::wstring path = ModuleFilePath(module);
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    // Only the last dot cuts: a.b.exe gives a.b.
    if (dot != std::wstring::npos) name.resize(dot);
    return Cp932FromWide(name);
}
