#pragma once
// One run of the real Kestping.exe (bin/, beside Tovrel.exe) with a given command line, its
// standard error in a pipe, inside a kill-on-close job; ended by its handle in every path.
#include "platform/Handles_win.h"

#include <windows.h>

#include <optional>
#include <string>

class CKestpingRun {
public:
    CKestpingRun() = default;
    ~CKestpingRun();
    CKestpingRun(const CKestpingRun&) = delete;
    CKestpingRun& operator=(const CKestpingRun&) = delete;

    // The command line as the child's GetCommandLineW gives it (Tovrel's begin with a blank).
    bool Start(const std::wstring& commandLine);
    // The program's message box (class #32770, title "Tovrel"), or null when none came within
    // the bound or the program ended first.
    HWND WaitBox(DWORD timeoutMs);
    // The exit code once it ended within the bound.
    std::optional<DWORD> WaitExit(DWORD timeoutMs);
    // Everything written to standard error so far.
    std::string StandardError();
    // From the start to the moment WaitBox saw the box.
    DWORD BoxAfterMs() const { return m_boxAfter; }

private:
    CHandle m_job;
    CHandle m_process;
    CHandle m_error;
    DWORD m_pid = 0;
    DWORD m_started = 0;
    DWORD m_boxAfter = 0;
};
