/*
 * Keeps profile values in the current user's registry, three key levels below Software. Every
 * operation opens its section afresh and closes it on return, so no key handle is shared between
 * calls. Texts are converted between code page 932 and the registry's UTF-16, integers are stored
 * as REG_DWORD, and secrets are encrypted with the Windows data protection calls. A failed read
 * gives the default or, for a secret, empty text; a failed write gives false.
 */
#include "settings/RegistryProfileStore_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/Handles_win.h"
#include "platform/SecureWipe_win.h"

#include <wincrypt.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Reads ask for write access as well, because opening a section creates the levels that are
// missing.
const REGSAM kReadWrite = KEY_READ | KEY_WRITE;

CRegKey CreateOrOpen(HKEY parent, const std::string& name) {
    CRegKey key;
    // An empty name would open the parent itself and put values one level too high.
    if (parent == nullptr || name.empty()) return key;
    if (RegCreateKeyExW(parent, WideFromCp932(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        kReadWrite, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS) {
        key.Close();
    }
    return key;
}

// Software\<maker>\<profile>\<section>, opened afresh by every operation; the intermediate
// keys close on the way out, the section key when the caller is done.
CRegKey OpenSection(const std::string& maker, const std::string& profile, const char* section) {
    CRegKey software;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, kReadWrite, software.Receive()) !=
        ERROR_SUCCESS) {
        return CRegKey();
    }
    // A level that fails gives an empty key, whose null handle makes the next call give an empty
    // key too, so callers need to test only the last one.
    CRegKey makerKey = CreateOrOpen(software.Get(), maker);
    CRegKey profileKey = CreateOrOpen(makerKey.Get(), profile);
    return CreateOrOpen(profileKey.Get(), section ? section : "");
}

// The raw value: its type and bytes. False when it is missing or cannot be read. The size is
// asked first, so a text of any length fits; a value that grows in between is asked again.
bool ReadValue(HKEY key, const char* name, DWORD& type, std::vector<BYTE>& data) {
    const std::wstring wideName = WideFromCp932(name ? name : "");
    // Bounded, so a value that keeps growing cannot hold the caller; after four tries it counts as
    // unreadable.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            return false;
        }
        data.assign(size, 0);
        const LONG result = RegQueryValueExW(key, wideName.c_str(), nullptr, &type,
                                             data.empty() ? nullptr : data.data(), &size);
        if (result == ERROR_SUCCESS) {
            // The value may have shrunk since its size was asked; size now holds the bytes really
            // read.
            data.resize(size);
            return true;
        }
        // The buffer may hold part of a secret, since GetProfileSecret reads through here as well.
        SecureWipe(data.data(), data.size());
        if (result != ERROR_MORE_DATA) return false;
    }
    return false;
}

// REG_SZ bytes as text: UTF-16 up to the first zero, converted to code page 932.
std::string TextFromStringValue(const std::vector<BYTE>& data) {
    // The division drops an odd last byte: 7 bytes give 3 characters.
    std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
    if (!wide.empty()) memcpy(&wide[0], data.data(), wide.size() * sizeof(wchar_t));
    // The registry does not guarantee a terminating zero, so the text ends at the first zero or,
    // without one, at the end of the data.
    const size_t zero = wide.find(L'\0');
    if (zero != std::wstring::npos) wide.resize(zero);
    std::string text = Cp932FromWide(wide);
    // GetProfileSecret converts plain-text passwords here, so the UTF-16 copy is overwritten
    // before its memory is released.
    SecureWipe(&wide[0], wide.size() * sizeof(wchar_t));
    return text;
}

}  // namespace

// Touches no registry key yet. With an empty maker or profile name no section can be opened: reads
// then give their defaults and writes give false.
CRegistryProfileStore::CRegistryProfileStore(std::string makerKey, std::string profileName)
    : m_makerKey(std::move(makerKey)), m_profileName(std::move(profileName)) {}

std::string CRegistryProfileStore::GetProfileString(const char* section, const char* key,
                                                    const char* defaultValue) const {
    const std::string fallback = defaultValue ? defaultValue : "";
    CRegKey sectionKey = OpenSection(m_makerKey, m_profileName, section);
    if (!sectionKey) return fallback;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    // Only REG_SZ counts as text; a value of another type is not converted but gives the fallback.
    if (!ReadValue(sectionKey.Get(), key, type, data) || type != REG_SZ) return fallback;
    return TextFromStringValue(data);
}

uint32_t CRegistryProfileStore::GetProfileInt(const char* section, const char* key,
                                              uint32_t defaultValue) const {
    CRegKey sectionKey = OpenSection(m_makerKey, m_profileName, section);
    if (!sectionKey) return defaultValue;
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof(value);
    // A value longer than four bytes fails the call itself. The type test is needed besides the
    // size test: the text "5" with its zero is also four bytes in UTF-16.
    if (RegQueryValueExW(sectionKey.Get(), WideFromCp932(key ? key : "").c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
        return defaultValue;
    }
    return value;
}

bool CRegistryProfileStore::WriteProfileString(const char* section, const char* key,
                                               const std::string& value) {
    CRegKey sectionKey = OpenSection(m_makerKey, m_profileName, section);
    if (!sectionKey) return false;
    const std::wstring wide = WideFromCp932(value);
    // The size is in bytes and includes the terminating zero: "25" is stored as 6 bytes.
    return RegSetValueExW(sectionKey.Get(), WideFromCp932(key ? key : "").c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool CRegistryProfileStore::WriteProfileInt(const char* section, const char* key, uint32_t value) {
    CRegKey sectionKey = OpenSection(m_makerKey, m_profileName, section);
    if (!sectionKey) return false;
    const DWORD dword = value;
    return RegSetValueExW(sectionKey.Get(), WideFromCp932(key ? key : "").c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&dword), sizeof(dword)) == ERROR_SUCCESS;
}

std::string CRegistryProfileStore::GetProfileSecret(const char* section, const char* key) const {
    CRegKey sectionKey = OpenSection(m_makerKey, m_profileName, section);
    if (!sectionKey) return std::string();
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadValue(sectionKey.Get(), key, type, data)) return std::string();
    std::string secret;
    if (type == REG_BINARY) {
        DATA_BLOB protectedBlob = {static_cast<DWORD>(data.size()), data.data()};
        DATA_BLOB clear = {0, nullptr};
        // With the UI forbidden, a blob that would need a prompt fails instead of showing one. Any
        // failure, such as a blob protected for another user, leaves the secret empty.
        if (!data.empty() && CryptUnprotectData(&protectedBlob, nullptr, nullptr, nullptr, nullptr,
                                                CRYPTPROTECT_UI_FORBIDDEN, &clear)) {
            // CryptUnprotectData allocates the clear bytes and leaves them to the caller. The
            // owner lasts to the end of this block, so the wipe below comes before the release.
            CLocalMemory owner(clear.pbData);
            // Copied by length, since the clear bytes carry no terminating zero.
            secret.assign(reinterpret_cast<const char*>(clear.pbData), clear.cbData);
            SecureWipe(clear.pbData, clear.cbData);
        }
    } else if (type == REG_SZ) {
        // Put there by hand or by an older version: the text itself is the password.
        secret = TextFromStringValue(data);
        SecureWipe(data.data(), data.size());
    }
    return secret;
}

bool CRegistryProfileStore::WriteProfileSecret(const char* section, const char* key,
                                               const std::string& value) {
    CRegKey sectionKey = OpenSection(m_makerKey, m_profileName, section);
    if (!sectionKey) return false;
    // DATA_BLOB has no const pointer; the cast is only for that, as CryptProtectData just reads
    // its input.
    DATA_BLOB clear = {static_cast<DWORD>(value.size()),
                       reinterpret_cast<BYTE*>(const_cast<char*>(value.data()))};
    DATA_BLOB protectedBlob = {0, nullptr};
    // Without the local-machine flag the result is tied to the current user. When protection
    // fails, nothing is written: the stored value stays as it was and the password never goes in
    // as clear text.
    if (!CryptProtectData(&clear, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &protectedBlob)) {
        return false;
    }
    CLocalMemory owner(protectedBlob.pbData);
    // Setting a value replaces its type too, so a password that was stored as plain REG_SZ becomes
    // a protected one on the first write.
    return RegSetValueExW(sectionKey.Get(), WideFromCp932(key ? key : "").c_str(), 0, REG_BINARY,
                          protectedBlob.pbData, protectedBlob.cbData) == ERROR_SUCCESS;
}
