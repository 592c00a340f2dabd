#include "framework/App_win.h"

#include "platform/Cp932Text_win.h"
#include "settings/RegistryProfileStore_win.h"

namespace {
// The one application object of this module; each module links its own copy of this file.
CWinApp* g_pApp = nullptr;
}  // namespace

CWinApp* AfxGetApp() { return g_pApp; }

CWinApp::CWinApp(HMODULE module) : m_module(module), m_appName(ModuleProfileName(module)) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

void CWinApp::SetRegistryKey(const char* makerKey) {
    m_profile = std::make_unique<CRegistryProfileStore>(makerKey ? makerKey : "", m_appName);
}

int CWinApp::ShowMessage(HWND owner, const std::string& text, UINT type) const {
    return MessageBoxW(owner, WideFromCp932(text).c_str(), WideFromCp932(m_appName).c_str(), type);
}

std::string CWinApp::GetProfileString(const char* section, const char* key,
                                      const char* defaultValue) const {
    if (!m_profile) return defaultValue ? defaultValue : "";
    return m_profile->GetProfileString(section, key, defaultValue);
}

uint32_t CWinApp::GetProfileInt(const char* section, const char* key,
                                uint32_t defaultValue) const {
    return m_profile ? m_profile->GetProfileInt(section, key, defaultValue) : defaultValue;
}

bool CWinApp::WriteProfileString(const char* section, const char* key,
                                 const std::string& value) {
    return m_profile && m_profile->WriteProfileString(section, key, value);
}

bool CWinApp::WriteProfileInt(const char* section, const char* key, uint32_t value) {
    return m_profile && m_profile->WriteProfileInt(section, key, value);
}

std::string CWinApp::GetProfileSecret(const char* section, const char* key) const {
    return m_profile ? m_profile->GetProfileSecret(section, key) : std::string();
}

bool CWinApp::WriteProfileSecret(const char* section, const char* key,
                                 const std::string& value) {
    return m_profile && m_profile->WriteProfileSecret(section, key, value);
}
