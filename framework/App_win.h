#pragma once
// The application object: one per module (program or library). It is named after the module's
// file and titles message boxes with that name.
#include <windows.h>

#include <string>

class CWinApp {
public:
    // The name comes from the module's file name without extension; module null = the program.
    explicit CWinApp(HMODULE module = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    const std::string& AppName() const { return m_appName; }
    HMODULE Module() const { return m_module; }

    // A message box owned by `owner` (may be null), titled with the application name.
    int ShowMessage(HWND owner, const std::string& text, UINT type) const;

private:
    HMODULE m_module;
    std::string m_appName;
};

// The module's one application object (set by its constructor), or null before it exists.
CWinApp* AfxGetApp();
