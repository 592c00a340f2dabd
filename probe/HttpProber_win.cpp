#include "probe/HttpProber_win.h"

#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <utility>

#include "platform/ChildProcess_win.h"
#include "platform/Cp932Text_win.h"
#include "platform/ModulePath_win.h"
#include "probe/ProbeHelperLink_win.h"

namespace {

// While an exchange runs longer than this, the probe looks at the helper's memory this often.
constexpr DWORD kMemoryLookMs = 50;
// An ended helper is gone within this; the wait is only so that its sockets are closed when
// the probe returns.
constexpr DWORD kEndWaitMs = 5000;

// 100-ns steps from 1601 to 1970, and per second.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;
constexpr uint64_t kFileTimePerSecond = 10000000ull;

// A FILETIME in UTC as seconds since 1970; nothing for an empty one.
std::optional<UtcSeconds> UtcSecondsOfFileTime(DWORD low, DWORD high) {
    const uint64_t value = (static_cast<uint64_t>(high) << 32) | low;
    if (value == 0) return std::nullopt;
    return (static_cast<int64_t>(value) - static_cast<int64_t>(kFileTimeOf1970)) /
           static_cast<int64_t>(kFileTimePerSecond);
}

// The cause the helper wrote on the page; anything out of range is none we know.
FailureCause CauseOnPage(LONG value) {
    if (value < static_cast<LONG>(FailureCause::kUnknown) ||
        value > static_cast<LONG>(FailureCause::kHelperNotStarted))
        return FailureCause::kUnknown;
    return static_cast<FailureCause>(value);
}

// An inheritable copy of a handle, for the helper's start only.
HANDLE InheritableCopy(HANDLE handle, DWORD access, DWORD options) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, access,
                           TRUE, options))
        return nullptr;
    return copy;
}

}  // namespace

// One helper process and the page, events and handle it shares with the probe.
class CProbeHelper {
public:
    static std::unique_ptr<CProbeHelper> Start(const std::wstring& path, DWORD idleMs, HANDLE job);
    ~CProbeHelper() { End(); }

    // Takes the helper for one exchange; false when it has ended itself or is ending.
    bool Claim() {
        return ::WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT &&
               ::InterlockedCompareExchange(&Slot()->state, kSlotBusy, kSlotIdle) == kSlotIdle;
    }

    // One exchange on a claimed helper; deadline is a GetTickCount64 value. An answered
    // HTTPS exchange gives the end of the server's certificate, when the helper saw it; any
    // other gives why in `cause`.
    ProbeSlotOutcome Exchange(const ProbeTarget& target, const CProbeBounds& bounds,
                              ULONGLONG deadline, std::optional<UtcSeconds>& leafExpiry,
                              FailureCause& cause, CProbeReport& report);

    // True after an exchange that left the helper ready for the next one.
    bool Reusable() const { return m_reusable; }
    DWORD ProcessId() const { return m_processId; }

private:
    CProbeHelper() = default;
    CProbeSlot* Slot() const { return static_cast<CProbeSlot*>(m_page.Get()); }
    bool OverMemory(SIZE_T limit) const {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        return ::GetProcessMemoryInfo(m_process.Get(), &counters, sizeof counters) &&
               counters.PagefileUsage > limit;
    }
    // Ends the process by its handle and waits until it is gone.
    void End() {
        m_reusable = false;
        if (!m_process) return;
        ::TerminateProcess(m_process.Get(), 1);
        ::WaitForSingleObject(m_process.Get(), kEndWaitMs);
        m_process.Close();
    }

    CHandle m_process;
    DWORD m_processId = 0;
    CMappedView m_page;
    CHandle m_go;
    CHandle m_done;
    bool m_reusable = false;
};

std::unique_ptr<CProbeHelper> CProbeHelper::Start(const std::wstring& path, DWORD idleMs,
                                                  HANDLE job) {
    std::unique_ptr<CProbeHelper> helper(new CProbeHelper);
    helper->m_go.Attach(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    helper->m_done.Attach(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!helper->m_page.CreateShared(sizeof(CProbeSlot)) || !helper->m_go || !helper->m_done)
        return nullptr;

    // Inheritable copies for the start alone; the list lets exactly these reach the helper,
    // whatever else of ours is inheritable.
    const CHandle inherited[4] = {
        CHandle(InheritableCopy(helper->m_page.Mapping(), 0, DUPLICATE_SAME_ACCESS)),
        CHandle(InheritableCopy(helper->m_go.Get(), 0, DUPLICATE_SAME_ACCESS)),
        CHandle(InheritableCopy(helper->m_done.Get(), 0, DUPLICATE_SAME_ACCESS)),
        CHandle(InheritableCopy(::GetCurrentProcess(), SYNCHRONIZE, 0)),
    };
    CChildStart start;
    for (const CHandle& handle : inherited) {
        if (!handle) return nullptr;
        start.inherit.push_back(handle.Get());
    }
    CProbeHelperLink link;
    link.mapping = inherited[0].Get();
    link.go = inherited[1].Get();
    link.done = inherited[2].Get();
    link.prober = inherited[3].Get();
    link.idleMs = idleMs;
    start.program = path;
    start.commandLine = ProbeHelperCommandLine(path, link);
    start.folder = path.substr(0, path.find_last_of(L'\\') + 1);
    start.job = job;
    // A helper must not hold its caller's output open.
    start.noStandardHandles = true;
    CChildProcess child;
    if (StartChildProcess(start, child) != ERROR_SUCCESS) return nullptr;
    helper->m_process = std::move(child.process);
    helper->m_processId = child.id;
    helper->m_reusable = true;
    return helper;
}

ProbeSlotOutcome CProbeHelper::Exchange(const ProbeTarget& target, const CProbeBounds& bounds,
                                        ULONGLONG deadline, std::optional<UtcSeconds>& leafExpiry,
                                        FailureCause& cause, CProbeReport& report) {
    m_reusable = false;
    cause = FailureCause::kUnknown;
    CProbeSlot* slot = Slot();
    const std::wstring server = WideFromCp932(target.server);
    const std::wstring object = WideFromCp932(target.object);
    if (server.size() >= kProbeTextChars || object.size() >= kProbeTextChars) {
        ::InterlockedExchange(&slot->state, kSlotIdle);
        m_reusable = true;
        return kSlotNotAnswered;
    }
    slot->operationTimeoutMs = bounds.operationTimeoutMs;
    slot->port = target.port;
    slot->secure = target.secure ? 1 : 0;
    slot->programAgent = target.asProgram ? 1 : 0;
    ::InterlockedExchange(&slot->connected, 0);
    std::wmemcpy(slot->server, server.c_str(), server.size() + 1);
    std::wmemcpy(slot->object, object.c_str(), object.size() + 1);
    slot->outcome = kSlotNotAnswered;
    slot->leftOpen = 0;
    slot->cause = static_cast<LONG>(FailureCause::kUnknown);
    slot->leafExpiryLow = 0;
    slot->leafExpiryHigh = 0;
    ::SetEvent(m_go.Get());
    const ULONGLONG connectBy = ::GetTickCount64() + bounds.connectBoundMs;

    const HANDLE waits[2] = {m_done.Get(), m_process.Get()};
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        report.connected = ::InterlockedCompareExchange(&slot->connected, 0, 0) != 0;
        if (now >= deadline) {
            cause = FailureCause::kTimedOut;
            break;
        }
        if (!report.connected && now >= connectBy) {
            // The server has not taken the connection: nothing of it can come in time.
            cause = FailureCause::kTimedOut;
            report.endedAtConnectBound = true;
            break;
        }
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kMemoryLookMs));
        const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, wait);
        if (woken == WAIT_OBJECT_0) {
            report.connected = ::InterlockedCompareExchange(&slot->connected, 0, 0) != 0;
            const auto outcome = static_cast<ProbeSlotOutcome>(slot->outcome);
            if (outcome == kSlotAnswered)
                leafExpiry = UtcSecondsOfFileTime(slot->leafExpiryLow, slot->leafExpiryHigh);
            else
                cause = CauseOnPage(slot->cause);
            if (slot->leftOpen) {
                End();
            } else {
                ::InterlockedExchange(&slot->state, kSlotIdle);
                m_reusable = true;
            }
            return outcome;
        }
        if (woken != WAIT_TIMEOUT) break;  // the helper is gone, or the wait failed
        if (OverMemory(bounds.helperMemoryBytes)) {
            // Only a server that keeps sending grows the helper: what it sends is not coming
            // to an answer, however long it were given.
            cause = FailureCause::kTimedOut;
            break;
        }
    }
    // A helper gone in the middle of an exchange (ended from outside, or out of memory on
    // its own) leaves the cause unknown.
    End();
    return kSlotNotAnswered;
}

CHttpProber::CHttpProber(CProbeBounds bounds, std::wstring helperProgram)
    : m_bounds(bounds),
      m_helperProgram(helperProgram.empty() ? ModuleFilePath(nullptr) : std::move(helperProgram)),
      m_job(::CreateJobObjectW(nullptr, nullptr)) {
    if (m_job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(m_job.Get(), JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits);
    }
}

CHttpProber::~CHttpProber() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_idle.clear();
}

std::unique_ptr<CProbeHelper> CHttpProber::TakeHelper() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        while (!m_idle.empty()) {
            std::unique_ptr<CProbeHelper> helper = std::move(m_idle.back());
            m_idle.pop_back();
            if (helper->Claim()) return helper;
        }
    }
    std::unique_ptr<CProbeHelper> helper =
        CProbeHelper::Start(m_helperProgram, m_bounds.helperIdleMs, m_job.Get());
    if (!helper || !helper->Claim()) return nullptr;
    return helper;
}

void CHttpProber::ReturnHelper(std::unique_ptr<CProbeHelper> helper) {
    if (!helper->Reusable()) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_idle.push_back(std::move(helper));
}

ProbeResult CHttpProber::Probe(const ProbeTarget& target, std::optional<UtcSeconds>* leafExpiry,
                               FailureCause* cause) {
    return ProbeReporting(target, leafExpiry, cause, nullptr);
}

ProbeResult CHttpProber::ProbeReporting(const ProbeTarget& target,
                                        std::optional<UtcSeconds>* leafExpiry, FailureCause* cause,
                                        CProbeReport* report) {
    CProbeReport ownReport;
    CProbeReport& how = report ? *report : ownReport;
    how = CProbeReport();
    const ULONGLONG deadline = ::GetTickCount64() + m_bounds.deadlineMs;
    if (leafExpiry) leafExpiry->reset();
    if (cause) *cause = FailureCause::kUnknown;
    if (!target.reachable) return ProbeResult::kNotAnswered;
    std::unique_ptr<CProbeHelper> helper = TakeHelper();
    if (!helper) {
        if (cause) *cause = FailureCause::kHelperNotStarted;
        return ProbeResult::kCouldNotProbe;
    }
    std::optional<UtcSeconds> expiry;
    FailureCause why = FailureCause::kUnknown;
    const ProbeSlotOutcome outcome = helper->Exchange(target, m_bounds, deadline, expiry, why, how);
    ReturnHelper(std::move(helper));
    switch (outcome) {
    case kSlotAnswered:
        if (leafExpiry && target.secure) *leafExpiry = expiry;
        return ProbeResult::kAnswered;
    case kSlotNoSession:
        if (cause) *cause = FailureCause::kHelperNotStarted;
        return ProbeResult::kCouldNotProbe;
    case kSlotNotAnswered:
        break;
    }
    if (cause) *cause = why;
    return ProbeResult::kNotAnswered;
}

std::vector<DWORD> CHttpProber::HelperProcessIds() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<DWORD> ids;
    for (const auto& helper : m_idle) ids.push_back(helper->ProcessId());
    return ids;
}

ProbeResult ProbeHttpServer(const ProbeTarget& target) {
    CHttpProber prober;
    return prober.Probe(target);
}
