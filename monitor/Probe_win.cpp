/*
 * Asks a web server for an answer through a helper process, so that an exchange that hangs or
 * swells can be cut off by ending that process. Probe makes a target of its texts, then claims an
 * idle helper or starts one. Exchange fills the shared page, signals the helper and waits for the
 * answer within a deadline and a memory bound. A helper that comes through ready goes back to the
 * idle list under m_lock; one that does not is ended and dropped. The page's state field settles
 * whether an idle helper is claimed or leaves.
 */
#include "monitor/Probe.h"

#include <psapi.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <utility>

#include "platform/Cp932Text_win.h"
#include "platform/ModulePath_win.h"
#include "monitor/ProbeSlot_win.h"

namespace {

// While an exchange runs longer than this, the probe looks at the helper's memory this often.
constexpr DWORD kMemoryLookMs = 50;
// An ended helper is gone within this; the wait is only so that its sockets are closed when
// the probe returns.
constexpr DWORD kEndWaitMs = 5000;

std::wstring DefaultHelperPath() { return ModuleFolder(nullptr) + L"\\TovrelProbe.exe"; }

// An inheritable copy of a handle, for the helper's start only.
HANDLE InheritableCopy(HANDLE handle, DWORD access, DWORD options) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, access,
                           TRUE, options))
        return nullptr;
    return copy;
}

struct CMappedView {
    void* view = nullptr;
    ~CMappedView() {
        if (view) ::UnmapViewOfFile(view);
    }
};

}  // namespace

// One helper process and the page, events and handle it shares with the probe.
class CProbeHelper {
public:
    static std::unique_ptr<CProbeHelper> Start(const std::wstring& path, DWORD idleMs, HANDLE job);
    ~CProbeHelper() { End(); }

    // Takes the helper for one exchange; false when it has ended itself or is ending.
    bool Claim() {
        // A running process's handle is not signalled, hence WAIT_TIMEOUT. The exchange settles
        // the race with the helper's idle timeout, which swaps kSlotIdle for kSlotLeaving: one
        // side alone finds kSlotIdle, so no request goes to a helper on its way out.
        return ::WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT &&
               ::InterlockedCompareExchange(&Slot()->state, kSlotBusy, kSlotIdle) == kSlotIdle;
    }

    // One exchange on a claimed helper; deadline is a GetTickCount64 value.
    ProbeSlotOutcome Exchange(const ProbeTarget& target, const CProbeBounds& bounds,
                              ULONGLONG deadline);

    // True after an exchange that left the helper ready for the next one.
    bool Reusable() const { return m_reusable; }
    DWORD ProcessId() const { return m_processId; }

private:
    CProbeHelper() = default;
    CProbeSlot* Slot() const { return static_cast<CProbeSlot*>(m_view.view); }
    // Measures committed memory, not the working set. A failed query counts as within the limit;
    // the deadline still bounds the exchange.
    bool OverMemory(SIZE_T limit) const {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        return ::GetProcessMemoryInfo(m_process.Get(), &counters, sizeof counters) &&
               counters.PagefileUsage > limit;
    }
    // Ends the process by its handle and waits until it is gone.
    void End() {
        m_reusable = false;
        // Start may give up before there is a process; the destructor then has nothing to end.
        if (!m_process) return;
        ::TerminateProcess(m_process.Get(), 1);
        ::WaitForSingleObject(m_process.Get(), kEndWaitMs);
        m_process.Close();
    }

    CHandle m_process;
    DWORD m_processId = 0;
    CHandle m_mapping;
    CMappedView m_view;
    CHandle m_go;
    CHandle m_done;
    bool m_reusable = false;
};

std::unique_ptr<CProbeHelper> CProbeHelper::Start(const std::wstring& path, DWORD idleMs,
                                                  HANDLE job) {
    std::unique_ptr<CProbeHelper> helper(new CProbeHelper);
    // Memory backed by the paging file starts as zeros, so the slot's state is kSlotIdle without
    // being written.
    helper->m_mapping.Attach(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                  sizeof(CProbeSlot), nullptr));
    if (!helper->m_mapping) return nullptr;
    helper->m_view.view =
        ::MapViewOfFile(helper->m_mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CProbeSlot));
    // Both events reset themselves when a wait takes them, so one signal serves one exchange. A
    // "go" set before the helper is back at its wait is kept until it gets there.
    helper->m_go.Attach(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    helper->m_done.Attach(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!helper->m_view.view || !helper->m_go || !helper->m_done) return nullptr;

    // Exactly these four reach the helper, whatever else of ours is inheritable.
    CHandle inherited[4] = {
        CHandle(InheritableCopy(helper->m_mapping.Get(), 0, DUPLICATE_SAME_ACCESS)),
        CHandle(InheritableCopy(helper->m_go.Get(), 0, DUPLICATE_SAME_ACCESS)),
        CHandle(InheritableCopy(helper->m_done.Get(), 0, DUPLICATE_SAME_ACCESS)),
        CHandle(InheritableCopy(::GetCurrentProcess(), SYNCHRONIZE, 0)),
    };
    // The attribute list refers to this array rather than copying it, so it must live until the
    // process has been created.
    HANDLE list[4];
    std::wstring commandLine = L"\"" + path + L"\"";
    for (int i = 0; i < 4; ++i) {
        if (!inherited[i]) return nullptr;
        list[i] = inherited[i].Get();
        // An inherited handle has the same value in the child, so the number is enough: 0x1A4 goes
        // over as 420.
        commandLine += L" " + std::to_wstring(reinterpret_cast<UINT_PTR>(list[i]));
    }
    commandLine += L" " + std::to_wstring(idleMs);
    // The first call is expected to fail; it reports the size the list needs.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributeBytes(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return nullptr;
    // A failure is kept rather than returned at once, so that the attribute list is deleted on
    // either path.
    const bool listed =
        ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list,
                                    sizeof list, nullptr, nullptr) != FALSE;
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    // No standard handles: a helper must not hold its caller's output open. No busy cursor
    // while it starts: it shows no window.
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK;
    startup.lpAttributeList = attributes;
    // Keeps the final backslash. A path without one gives npos + 1, which is 0, so the folder is
    // empty and the helper gets this process's current folder.
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
    PROCESS_INFORMATION info = {};
    // Created suspended, so that the helper joins the job before it runs any code. CreateProcessW
    // may write into the command line, so it gets the string's own buffer.
    const BOOL started =
        listed &&
        ::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                         folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info);
    ::DeleteProcThreadAttributeList(attributes);
    if (!started) return nullptr;
    helper->m_process.Attach(info.hProcess);
    helper->m_processId = info.dwProcessId;
    CHandle thread(info.hThread);
    // Best effort: where jobs cannot nest, the helper still ends when it sees this process
    // gone while it waits.
    if (job) ::AssignProcessToJobObject(job, info.hProcess);
    ::ResumeThread(thread.Get());
    helper->m_reusable = true;
    return helper;
}

ProbeSlotOutcome CProbeHelper::Exchange(const ProbeTarget& target, const CProbeBounds& bounds,
                                        ULONGLONG deadline) {
    // Stays false until the helper is known to be ready, so an exception on the way also keeps it
    // off the idle list.
    m_reusable = false;
    CProbeSlot* slot = Slot();
    const std::wstring server = WideFromCp932(target.server);
    const std::wstring object = WideFromCp932(target.object);
    // The terminating zero needs a place too, so 8191 characters are the most that fit. The helper
    // has not been signalled yet and is still waiting, so giving the state back is enough to reuse
    // it.
    if (server.size() >= kProbeTextChars || object.size() >= kProbeTextChars) {
        ::InterlockedExchange(&slot->state, kSlotIdle);
        m_reusable = true;
        return kSlotNotAnswered;
    }
    slot->operationTimeoutMs = bounds.operationTimeoutMs;
    slot->port = target.port;
    slot->secure = target.secure ? 1 : 0;
    std::wmemcpy(slot->server, server.c_str(), server.size() + 1);
    std::wmemcpy(slot->object, object.c_str(), object.size() + 1);
    slot->outcome = kSlotNotAnswered;
    slot->leftOpen = 0;
    ::SetEvent(m_go.Get());

    // When both are signalled the lower index is reported, so an answer given just before the
    // helper ended still counts.
    const HANDLE waits[2] = {m_done.Get(), m_process.Get()};
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        // With 120 ms left the waits are about 50, 50 and 20 ms, with a look at the memory after
        // each. The check above keeps the unsigned difference from wrapping.
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kMemoryLookMs));
        const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, wait);
        if (woken == WAIT_OBJECT_0) {
            const auto outcome = static_cast<ProbeSlotOutcome>(slot->outcome);
            if (slot->leftOpen) {
                // This helper now waits for this process to end and would not see another "go".
                // The answer it gave still stands.
                End();
            } else {
                ::InterlockedExchange(&slot->state, kSlotIdle);
                m_reusable = true;
            }
            return outcome;
        }
        if (woken != WAIT_TIMEOUT) break;  // the helper is gone, or the wait failed
        if (OverMemory(bounds.helperMemoryBytes)) break;
    }
    // Reached on the deadline, too much memory, a dead helper or a failed wait. The helper may
    // still be in the middle of the request, so it cannot be used again.
    End();
    return kSlotNotAnswered;
}

CHttpProber::CHttpProber(CProbeBounds bounds, std::wstring helperPath)
    : m_bounds(bounds),
      m_helperPath(helperPath.empty() ? DefaultHelperPath() : std::move(helperPath)),
      m_job(::CreateJobObjectW(nullptr, nullptr)) {
    // Closing the job's last handle ends the helpers in it, even when this process dies without
    // running destructors. Without a job, probing still works.
    if (m_job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(m_job.Get(), JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits);
    }
}

CHttpProber::~CHttpProber() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Destroying a helper ends its process and waits up to kEndWaitMs for it, one after the other.
    m_idle.clear();
}

std::unique_ptr<CProbeHelper> CHttpProber::TakeHelper() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        while (!m_idle.empty()) {
            // The helper returned last is tried first. One that cannot be claimed is already off
            // the list and is destroyed here.
            std::unique_ptr<CProbeHelper> helper = std::move(m_idle.back());
            m_idle.pop_back();
            if (helper->Claim()) return helper;
        }
    }
    // Started outside the lock, so that other probes can take and return helpers meanwhile.
    std::unique_ptr<CProbeHelper> helper =
        CProbeHelper::Start(m_helperPath, m_bounds.helperIdleMs, m_job.Get());
    if (!helper || !helper->Claim())
        throw std::runtime_error("the probe's helper process cannot be started");
    return helper;
}

void CHttpProber::ReturnHelper(std::unique_ptr<CProbeHelper> helper) {
    // Dropping the pointer ends whatever is left of the process.
    if (!helper->Reusable()) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_idle.push_back(std::move(helper));
}

int CHttpProber::Probe(const std::string& address, const std::string& port,
                       const std::string& kind) {
    // Taken first, so that the time to find or start a helper counts against the deadline.
    const ULONGLONG deadline = ::GetTickCount64() + m_bounds.deadlineMs;
    const ProbeTarget target = MakeProbeTarget(address, port, kind);
    if (!target.reachable) return 0;
    std::unique_ptr<CProbeHelper> helper = TakeHelper();
    const ProbeSlotOutcome outcome = helper->Exchange(target, m_bounds, deadline);
    // Before the throw below: a helper that could open no session has still answered and may be
    // kept.
    ReturnHelper(std::move(helper));
    if (outcome == kSlotNoSession) throw std::runtime_error("InternetOpen failed");
    return outcome == kSlotAnswered ? 1 : 0;
}

// Lists idle helpers; one in use by a probe is off the list until it is returned.
std::vector<DWORD> CHttpProber::HelperProcessIds() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<DWORD> ids;
    for (const auto& helper : m_idle) ids.push_back(helper->ProcessId());
    return ids;
}

int ProbeHttpServer(std::string address, std::string port, std::string kind) {
    // The prober lives for this one call, so each call starts a helper and ends it again.
    CHttpProber prober;
    return prober.Probe(address, port, kind);
}
