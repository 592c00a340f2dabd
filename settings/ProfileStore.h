#pragma once
// The settings profile as the rest of the program sees it: named values in sections.
// Text is code page 932 bytes, stored and returned unchanged. The Windows build keeps it in
// the current user's registry (RegistryProfileStore_win.h); tests may use MemoryProfileStore.
#include <cstdint>
#include <string>

// The Windows build drops the old win.ini macros of the same names before any source
// (platform/SystemHeaders_win.h), so that nothing renames these members.

class IProfileStore {
public:
    virtual ~IProfileStore() = default;

    // A missing or unreadable value gives the default.
    virtual std::string GetProfileString(const char* section, const char* key,
                                         const char* defaultValue) const = 0;
    virtual uint32_t GetProfileInt(const char* section, const char* key,
                                   uint32_t defaultValue) const = 0;
    virtual bool WriteProfileString(const char* section, const char* key,
                                    const std::string& value) = 0;
    virtual bool WriteProfileInt(const char* section, const char* key, uint32_t value) = 0;

    // Passwords: kept protected for the current user; an unreadable one is empty text.
    virtual std::string GetProfileSecret(const char* section, const char* key) const = 0;
    virtual bool WriteProfileSecret(const char* section, const char* key,
                                    const std::string& value) = 0;
};
