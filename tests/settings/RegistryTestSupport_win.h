/*
 * Goes straight to the Windows registry below HKEY_CURRENT_USER, with each path relative to that
 * root. The helpers share no state: each opens and closes its own key handle, so a result shows
 * what the registry held at that moment.
 */
#pragma once
// Raw access to the test's own registry keys, so that tests see exactly what was stored.
#include <windows.h>

#include <string>
#include <vector>

namespace regtest {

inline bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// Removes the key with everything beneath it. The results are ignored, so a key that is not there
// is no error.
inline void DeleteTree(const std::wstring& path) {
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}

inline DWORD ValueCount(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        // Tells a missing key apart from one that exists without values, which gives 0.
        return 0xFFFFFFFF;
    }
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return values;
}

inline bool SetRaw(const std::wstring& path, const wchar_t* name, DWORD type, const void* bytes,
                   DWORD size) {
    HKEY key = nullptr;
    // Creates the key when it is missing and opens it otherwise, so a test need not prepare it.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Type and bytes go in unconverted. The size counts bytes: L"ab" with its terminator is 6.
    const LONG result = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

struct RawValue {
    bool found = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

inline RawValue GetRaw(const std::wstring& path, const wchar_t* name) {
    RawValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return value;
    }
    DWORD size = 0;
    // The first query, without a buffer, only learns the size; the second fetches the bytes. A
    // value of size 0 still counts as found.
    if (RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        value.found = RegQueryValueExW(key, name, nullptr, &value.type,
                                       value.bytes.empty() ? nullptr : value.bytes.data(),
                                       &size) == ERROR_SUCCESS;
        value.bytes.resize(size);
    }
    RegCloseKey(key);
    return value;
}

}  // namespace regtest
