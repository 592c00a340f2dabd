/*
 * Runs the program as a child process and watches it from outside through its message box, exit
 * code and standard error. Start has to succeed first: it fills the process handle, process id and
 * start tick that the waits rely on. Both waits are bounded, and the destructor ends a child that
 * is still running.
 */
#include "tests/kestping/KestpingRun_win.h"

#include "tests/app/UiDriver_win.h"

using namespace uidriver;

CKestpingRun::~CKestpingRun() {
    if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.Get(), 99);
        WaitForSingleObject(m_process.Get(), 10000);
    }
}

bool CKestpingRun::Start(const std::wstring& commandLine) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    CHandle childError;
    if (!CreatePipe(m_error.Receive(), childError.Receive(), &inherit, 0)) return false;
    // The child inherits handles, so the read end is taken out of inheritance and only the write
    // end reaches it as standard error.
    SetHandleInformation(m_error.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = childError.Get();
    PROCESS_INFORMATION info = {};
    std::wstring line = commandLine;
    const std::wstring program = KestpingExePath();
    m_started = GetTickCount();
    // Suspended, the child runs no code until it is in the job, so nothing it starts can escape
    // the job. CreateProcessW may write into its command line, hence the copy in line.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &info)) {
        return false;
    }
    m_process.Attach(info.hProcess);
    CHandle thread(info.hThread);
    m_pid = info.dwProcessId;
    m_job = KillOnCloseJob(m_process.Get());
    ResumeThread(thread.Get());
    return true;
}

HWND CKestpingRun::WaitBox(DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            auto boxes = TopWindowsOf(m_pid, L"#32770", kMessageTitle);
            found = boxes.empty() ? nullptr : boxes.front();
            // A child that has ended can show no box, so the wait stops early instead of using up
            // the timeout.
            return found != nullptr || WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0;
        },
        timeoutMs, 20);
    if (found) m_boxAfter = GetTickCount() - m_started;
    return found;
}

std::optional<DWORD> CKestpingRun::WaitExit(DWORD timeoutMs) {
    if (WaitForSingleObject(m_process.Get(), timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(m_process.Get(), &code);
    return code;
}

std::string CKestpingRun::StandardError() {
    std::string text;
    char buffer[512];
    DWORD got = 0;
    DWORD waiting = 0;
    // ReadFile would block on an empty pipe while the child lives, so the peek lets it run only
    // when bytes are waiting. Bytes read are gone from the pipe: a second call returns only what
    // came later.
    while (PeekNamedPipe(m_error.Get(), nullptr, 0, nullptr, &waiting, nullptr) && waiting &&
           ReadFile(m_error.Get(), buffer, sizeof buffer, &got, nullptr) && got) {
        text.append(buffer, got);
    }
    return text;
}
