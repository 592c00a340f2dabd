#pragma once
// The settings profile in the current user's registry:
//   HKEY_CURRENT_USER\Software\<maker key>\<profile name>\<section>, value <key>.
// Every operation opens and closes its keys; nothing stays open in between. Text goes to and
// from the registry as UTF-16, converted from and to code page 932 explicitly. Passwords are
// protected with DPAPI for the current user and stored as REG_BINARY.
#include "settings/ProfileStore.h"

#include <windows.h>

#include <string>

class CRegistryProfileStore : public IProfileStore {
public:
    CRegistryProfileStore(std::string makerKey, std::string profileName);

    std::string GetProfileString(const char* section, const char* key,
                                 const char* defaultValue) const override;
    uint32_t GetProfileInt(const char* section, const char* key,
                           uint32_t defaultValue) const override;
    bool WriteProfileString(const char* section, const char* key,
                            const std::string& value) override;
    bool WriteProfileInt(const char* section, const char* key, uint32_t value) override;
    std::string GetProfileSecret(const char* section, const char* key) const override;
    bool WriteProfileSecret(const char* section, const char* key,
                            const std::string& value) override;

private:
    std::string m_makerKey;
    std::string m_profileName;
};
