#include "app/SingleInstance_win.h"

#include <sddl.h>

#include <string>

namespace {

// A later start waits this long at most for the running copy to show its window (a first
// start in a new profile takes seconds) or to end.
constexpr DWORD kRunningCopyWaitMs = 30000;

// The user's SID as text ("S-1-5-21-..."); empty when the token cannot be read.
std::wstring UserSid() {
    CHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return {};
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::string buffer(size, '\0');
    if (!GetTokenInformation(token.Get(), TokenUser, &buffer[0], size, &size)) return {};
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text)) return {};
    CLocalMemory owner(text);
    return text;
}

}  // namespace

CSingleInstance::CSingleInstance() {
    const std::wstring sid = UserSid();
    if (sid.empty()) return;  // runs, as if alone
    const std::wstring base = L"Local\\Quenfold.Tovrel." + sid;
    m_mutex.Attach(CreateMutexW(nullptr, FALSE, (base + L".Running").c_str()));
    m_mapping.Attach(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(LONG), (base + L".Window").c_str()));
    m_published.Attach(CreateEventW(nullptr, TRUE, FALSE, (base + L".Published").c_str()));
    if (!m_mutex || !m_mapping || !m_published) return;
    m_view.Attach(
        MapViewOfFile(m_mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    if (!m_view) return;
    const DWORD waited = WaitForSingleObject(m_mutex.Get(), 0);
    // Abandoned: the copy that held it was ended from outside, its window with it.
    m_first = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (m_first) BecomeOwner();
}

CSingleInstance::~CSingleInstance() {
    if (!m_owner) return;
    // Withdrawn before the mutex goes, so that the next owner finds nothing stale.
    Publish(nullptr);
    ReleaseMutex(m_mutex.Get());
}

void CSingleInstance::BecomeOwner() {
    m_owner = true;
    m_first = true;
    Publish(nullptr);
}

void CSingleInstance::Publish(HWND window) {
    if (!m_owner) return;
    InterlockedExchange(SharedWindow(), static_cast<LONG>(reinterpret_cast<LONG_PTR>(window)));
    if (window)
        SetEvent(m_published.Get());
    else
        ResetEvent(m_published.Get());
}

bool CSingleInstance::HandOver() {
    if (m_first) return false;
    // Whichever comes first: the running copy's window, or its end.
    const HANDLE waits[] = {m_published.Get(), m_mutex.Get()};
    const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, kRunningCopyWaitMs);
    bool ended = waited == WAIT_OBJECT_0 + 1 || waited == WAIT_ABANDONED_0 + 1;
    if (waited == WAIT_OBJECT_0) {
        const HWND window = reinterpret_cast<HWND>(
            static_cast<LONG_PTR>(InterlockedCompareExchange(SharedWindow(), 0, 0)));
        DWORD process = 0;
        if (window && GetWindowThreadProcessId(window, &process) && process != 0) {
            // This start came from the user, so it may hand the foreground on.
            AllowSetForegroundWindow(process);
            if (PostMessageW(window, BringForwardMessage(), 0, 0)) return true;
        }
        // The window is gone: the copy is ending, or was ended from outside.
        const DWORD end = WaitForSingleObject(m_mutex.Get(), kRunningCopyWaitMs);
        ended = end == WAIT_OBJECT_0 || end == WAIT_ABANDONED;
    }
    if (ended) {
        BecomeOwner();
        return false;
    }
    // A copy that neither shows a window nor ends: this start leaves it alone.
    return true;
}

UINT CSingleInstance::BringForwardMessage() {
    return RegisterWindowMessageW(L"Quenfold.Tovrel.BringForward");
}
