#include "framework/App_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/ModulePath_win.h"

namespace {
// The one application object of this module; each module links its own copy of this file.
CWinApp* g_pApp = nullptr;
}  // namespace

CWinApp* AfxGetApp() { return g_pApp; }

CWinApp::CWinApp(HMODULE module) : m_module(module), m_appName(ModuleName(module)) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

int CWinApp::ShowMessage(HWND owner, const std::string& text, UINT type) const {
    return MessageBoxW(owner, WideFromCp932(text).c_str(), WideFromCp932(m_appName).c_str(), type);
}
