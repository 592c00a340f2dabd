#pragma once
// The application object: one per module (program or library). It names the settings
// profile after the module's file and titles message boxes with that name.
#include "settings/ProfileStore.h"

#include <windows.h>

#include <memory>
#include <string>

class CRegistryProfileStore;

class CWinApp : public IProfileStore {
public:
    // The name comes from the module's file name without extension; module null = the program.
    explicit CWinApp(HMODULE module = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    // Places the profile at HKEY_CURRENT_USER\Software\<makerKey>\<application name>.
    void SetRegistryKey(const char* makerKey);

    const std::string& AppName() const { return m_appName; }
    HMODULE Module() const { return m_module; }

    // A message box owned by `owner` (may be null), titled with the application name.
    int ShowMessage(HWND owner, const std::string& text, UINT type) const;

    // Profile operations; before SetRegistryKey reads give defaults and writes fail.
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
    HMODULE m_module;
    std::string m_appName;
    std::unique_ptr<CRegistryProfileStore> m_profile;
};

// The module's one application object (set by its constructor), or null before it exists.
CWinApp* AfxGetApp();
