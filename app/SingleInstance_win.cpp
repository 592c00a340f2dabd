#include "app/SingleInstance_win.h"

#include <sddl.h>

#include <atomic>
#include <string>

namespace {

// A later start waits this long at most for the running copy to show its window (a first
// start in a new profile takes seconds) or to end.
constexpr DWORD kRunningCopyWaitMs = 30000;
// A window found only once that wait is over still gets this long to answer.
constexpr DWORD kLastAnswerMs = 2000;
// The responder needs no more stack than its window procedure takes.
constexpr SIZE_T kResponderStack = 128 * 1024;
// How long the responder's thread gets to make its window, and to end at exit.
constexpr DWORD kResponderBound = 5000;
const wchar_t kResponderClass[] = L"Quenfold.Tovrel.SingleCopy";
const wchar_t kProgramImage[] = L"Tovrel.exe";

using CWindowHandle = CUniqueHandle<NullHandleTraits<HWND, &::DestroyWindow>>;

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

// A name that is there as an object of another type, or as one this user may not open, belongs
// to another program; any other failure to make it leaves nothing to find, and the start runs.
bool TakenByAnother(DWORD error) {
    return error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED;
}

DWORD LeftUntil(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// Whether process `id` runs a Tovrel.exe, from whichever folder.
bool RunsTovrel(DWORD id) {
    CHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process) return false;
    wchar_t image[MAX_PATH * 4] = {};
    DWORD size = ARRAYSIZE(image);
    if (!QueryFullProcessImageNameW(process.Get(), 0, image, &size)) return false;
    const std::wstring path(image, size);
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return CompareStringOrdinal(name.c_str(), -1, kProgramImage, -1, TRUE) == CSTR_EQUAL;
}

enum class WindowAnswer {
    kRunning,  // a running Tovrel: it comes to view
    kEnding,   // a Tovrel that is ending, or a window already gone: wait for the end
    kOther,    // another program's window
};

// Asks the published window to bring its copy to view, within `bound` ms.
WindowAnswer AskToComeForward(HWND window, DWORD bound) {
    DWORD process = 0;
    if (!window || !GetWindowThreadProcessId(window, &process) || process == 0)
        return WindowAnswer::kEnding;
    if (process == GetCurrentProcessId() || !RunsTovrel(process)) return WindowAnswer::kOther;
    // This start came from the user, so it may hand the foreground on.
    AllowSetForegroundWindow(process);
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, CSingleInstance::BringForwardMessage(), 0, 0, SMTO_NORMAL,
                             bound, &answer))
        return IsWindow(window) ? WindowAnswer::kOther : WindowAnswer::kEnding;
    if (static_cast<LRESULT>(answer) == CSingleInstance::kRunningAnswer)
        return WindowAnswer::kRunning;
    if (static_cast<LRESULT>(answer) == CSingleInstance::kEndingAnswer)
        return WindowAnswer::kEnding;
    return WindowAnswer::kOther;
}

}  // namespace

// The window a later start talks to, on a thread of its own, so that it answers at once even
// while the dialog's thread is busy for many seconds (a manual check, a long list loading): it
// passes the request on to the dialog, which comes to view when it next looks at its messages.
class CSingleInstance::CResponder {
public:
    // Null when its thread or its window cannot be made.
    static std::shared_ptr<CResponder> Start() {
        auto self = std::shared_ptr<CResponder>(new CResponder());
        self->m_message = BringForwardMessage();
        self->m_ready.Attach(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!self->m_ready || self->m_message == 0) return nullptr;
        auto* param = new std::shared_ptr<CResponder>(self);
        self->m_thread.Attach(CreateThread(nullptr, kResponderStack, ThreadProc, param,
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, &self->m_threadId));
        if (!self->m_thread) {
            delete param;
            return nullptr;
        }
        const HANDLE waits[] = {self->m_ready.Get(), self->m_thread.Get()};
        if (WaitForMultipleObjects(2, waits, FALSE, kResponderBound) == WAIT_OBJECT_0) return self;
        self->Stop();
        return nullptr;
    }
    CResponder(const CResponder&) = delete;
    CResponder& operator=(const CResponder&) = delete;

    HWND Window() const { return m_window; }
    void ForwardTo(HWND dialog) { m_dialog.store(dialog); }

    // Ends its thread and waits for it a bounded while; the thread keeps what it uses alive.
    void Stop() {
        m_stopping.store(true);
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(m_thread.Get(), kResponderBound);
    }

private:
    CResponder() = default;

    static DWORD WINAPI ThreadProc(void* param) {
        std::unique_ptr<std::shared_ptr<CResponder>> handed(
            static_cast<std::shared_ptr<CResponder>*>(param));
        const std::shared_ptr<CResponder> self = *handed;
        handed.reset();
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kResponderClass;
        RegisterClassW(&windowClass);  // already there: a second object in this process
        // Message-only: no broadcast reaches it, and nobody enumerates it among the windows.
        CWindowHandle window(CreateWindowExW(0, kResponderClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                             nullptr, instance, self.get()));
        if (!window) return 1;
        self->m_window = window.Get();
        // A Stop() that came before this thread had a queue posted its WM_QUIT to nobody.
        if (self->m_stopping.load()) return 0;
        SetEvent(self->m_ready.Get());
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        return 0;
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<CResponder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == self->m_message) {
            const HWND dialog = self->m_dialog.load();
            if (dialog && PostMessageW(dialog, message, 0, 0)) return kRunningAnswer;
            return kEndingAnswer;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    UINT m_message = 0;
    std::atomic<HWND> m_dialog{nullptr};
    HWND m_window = nullptr;  // written by the thread before it sets m_ready
    std::atomic<bool> m_stopping{false};
    CHandle m_ready;
    CHandle m_thread;
    DWORD m_threadId = 0;
};

CSingleInstance::CSingleInstance() {
    const std::wstring sid = UserSid();
    if (sid.empty()) return;  // runs, as if alone
    const std::wstring base = L"Local\\Quenfold.Tovrel." + sid;
    m_mutex.Attach(CreateMutexW(nullptr, FALSE, (base + L".Running").c_str()));
    if (!m_mutex) {
        m_taken = TakenByAnother(GetLastError());
        return;
    }
    m_mapping.Attach(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(LONG), (base + L".Window").c_str()));
    if (!m_mapping) {
        m_taken = TakenByAnother(GetLastError());
        return;
    }
    const bool mappingWasThere = GetLastError() == ERROR_ALREADY_EXISTS;
    m_published.Attach(CreateEventW(nullptr, TRUE, FALSE, (base + L".Published").c_str()));
    if (!m_published) {
        m_taken = TakenByAnother(GetLastError());
        return;
    }
    m_view.Attach(
        MapViewOfFile(m_mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    if (!m_view) {
        // Ours is made writable and large enough: one that is not was made by someone else.
        m_taken = mappingWasThere;
        return;
    }
    const DWORD waited = WaitForSingleObject(m_mutex.Get(), 0);
    // Abandoned: the copy that held it was ended from outside, its window with it.
    m_first = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (m_first) BecomeOwner();
}

CSingleInstance::~CSingleInstance() {
    if (m_owner) {
        // Withdrawn before the mutex goes, so that the next owner finds nothing stale.
        Publish(nullptr);
        ReleaseMutex(m_mutex.Get());
    }
    if (m_responder) m_responder->Stop();
}

void CSingleInstance::BecomeOwner() {
    m_owner = true;
    m_first = true;
    Publish(nullptr);
}

void CSingleInstance::Publish(HWND window) {
    if (!m_owner) return;
    if (window && !m_responder) m_responder = CResponder::Start();
    if (m_responder) m_responder->ForwardTo(window);
    // Without a responder the dialog itself answers, when its thread gets to it.
    const HWND shown = window && m_responder ? m_responder->Window() : window;
    InterlockedExchange(SharedWindow(), static_cast<LONG>(reinterpret_cast<LONG_PTR>(shown)));
    if (shown)
        SetEvent(m_published.Get());
    else
        ResetEvent(m_published.Get());
}

CSingleInstance::Turn CSingleInstance::HandOver() {
    if (m_taken) return Turn::kNamesTaken;
    if (m_first) return Turn::kRun;
    const ULONGLONG deadline = GetTickCount64() + kRunningCopyWaitMs;
    // Whichever comes first: the running copy's window, or its end.
    const HANDLE waits[] = {m_published.Get(), m_mutex.Get()};
    const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, LeftUntil(deadline));
    if (waited == WAIT_OBJECT_0 + 1 || waited == WAIT_ABANDONED_0 + 1) {
        BecomeOwner();
        return Turn::kRun;
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_TIMEOUT) return Turn::kNamesTaken;
    // Out of time, the block is read all the same: a window there may answer even so.
    const HWND window = reinterpret_cast<HWND>(
        static_cast<LONG_PTR>(InterlockedCompareExchange(SharedWindow(), 0, 0)));
    const DWORD left = LeftUntil(deadline);
    switch (AskToComeForward(window, left > kLastAnswerMs ? left : kLastAnswerMs)) {
    case WindowAnswer::kRunning:
        return Turn::kHandedOver;
    case WindowAnswer::kOther:
        return Turn::kNamesTaken;
    case WindowAnswer::kEnding:
        break;
    }
    // No window, or one that is going: the copy is ending, or was ended from outside. Anything
    // that neither shows a window nor ends within the bound is no copy of ours.
    const DWORD end = WaitForSingleObject(m_mutex.Get(), LeftUntil(deadline));
    if (end == WAIT_OBJECT_0 || end == WAIT_ABANDONED) {
        BecomeOwner();
        return Turn::kRun;
    }
    return Turn::kNamesTaken;
}

UINT CSingleInstance::BringForwardMessage() {
    return RegisterWindowMessageW(L"Quenfold.Tovrel.BringForward");
}
