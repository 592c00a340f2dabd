#pragma once
// Pellquin.dll loaded the way its callers load it, from the folder of the test program
// (bin/, where the build puts both).
#include <winsock2.h>
#include <windows.h>

#include <string>

using SendMailFunction = void(WINAPI*)(const char*, DWORD);
using NoArgumentFunction = HRESULT(WINAPI*)();
using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*);

// {39FD9828-D610-4545-816B-4E5320363131}, written out here on purpose, not taken from the
// library's sources.
const GUID kExpectedLibid = {
    0x39FD9828, 0xD610, 0x4545, {0x81, 0x6B, 0x4E, 0x53, 0x20, 0x36, 0x31, 0x31}};
const wchar_t kLibidText[] = L"{39FD9828-D610-4545-816B-4E5320363131}";

inline std::wstring TestFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

inline std::wstring PellquinPath() { return TestFolder() + L"Pellquin.dll"; }

class CLoadedLibrary {
public:
    explicit CLoadedLibrary(const std::wstring& path) : m_module(LoadLibraryW(path.c_str())) {}
    ~CLoadedLibrary() {
        if (m_module) FreeLibrary(m_module);
    }
    CLoadedLibrary(const CLoadedLibrary&) = delete;
    CLoadedLibrary& operator=(const CLoadedLibrary&) = delete;

    HMODULE Get() const { return m_module; }
    template <typename Function>
    Function Find(const char* name) const {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    }

private:
    HMODULE m_module;
};
