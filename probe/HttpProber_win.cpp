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
    // The access argument counts only without DUPLICATE_SAME_ACCESS. Duplicating also turns the
    // pseudo handle of GetCurrentProcess into a real one that means this process in the helper
    // too.
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, access,
                           TRUE, options))
        return nullptr;
    return copy;
}

}  // namespace

// One helper process, the page it shares with the probes and each slot's events. Probes on
// several threads use it at once, each on a slot of its own. An exchange that overruns its
// connect bound or its deadline, or whose request the helper had to keep open, cannot be
// stopped inside the helper: the probe gives it up at its bound, and the helper takes no new
// exchange and is ended as soon as no other exchange is under way on it. At the memory bound
// the helper is ended at once, and the exchanges of the other slots are asked again on
// another helper.
class CProbeHelper {
public:
    static std::shared_ptr<CProbeHelper> Start(const std::wstring& path, DWORD idleMs, HANDLE job);
    ~CProbeHelper() { End(); }

    // Takes a free slot of the helper for one exchange; none when every slot is taken or
    // given up, or the helper is ending or no longer takes exchanges.
    std::optional<DWORD> Claim();

    // One exchange on a claimed slot; deadline is a GetTickCount64 value. An answered HTTPS
    // exchange gives the end of the server's certificate, when the helper saw it; any other
    // gives why in `cause`. kAskAgain: the helper was ended for another slot's exchange.
    enum class Outcome { kNotAnswered, kAnswered, kNoSession, kAskAgain };
    Outcome Exchange(DWORD slot, const ProbeTarget& target, const CProbeBounds& bounds,
                     ULONGLONG deadline, std::optional<UtcSeconds>& leafExpiry, FailureCause& cause,
                     CProbeReport& report);

    // Running and still taking exchanges.
    bool Serving() const;
    // Ended (by the prober or on its own) with no exchange of a probe under way on it.
    bool Finished() const;
    DWORD ProcessId() const { return m_processId; }

private:
    CProbeHelper() = default;
    CProbePage* Page() const { return static_cast<CProbePage*>(m_page.Get()); }
    bool OverMemory(SIZE_T limit) const {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        return ::GetProcessMemoryInfo(m_process.Get(), &counters, sizeof counters) &&
               counters.PagefileUsage > limit;
    }
    // The slot's exchange is over and the slot ready for the next one.
    void Release(DWORD slot);
    // The slot's exchange is given up where it is: no slot of the helper is claimed again,
    // and the helper is ended once the last exchange still under way on it is over.
    void Abandon(DWORD slot);
    // Ends the process by its handle and waits until it is gone; `forOthers`: at one slot's
    // bound, so that the exchanges of the others are asked again.
    void End(bool forOthers = false);

    CHandle m_process;
    DWORD m_processId = 0;
    CMappedView m_page;
    CHandle m_go[kSlotsPerHelper];
    CHandle m_done[kSlotsPerHelper];
    mutable std::mutex m_lock;
    bool m_claimed[kSlotsPerHelper] = {};    // a probe holds the slot
    bool m_abandoned[kSlotsPerHelper] = {};  // its exchange was given up where it is
    bool m_retiring = false;                 // takes no new exchange
    bool m_ended = false;
    bool m_endedForOthers = false;
};

std::shared_ptr<CProbeHelper> CProbeHelper::Start(const std::wstring& path, DWORD idleMs,
                                                  HANDLE job) {
    std::shared_ptr<CProbeHelper> helper(new CProbeHelper);
    if (!helper->m_page.CreateShared(sizeof(CProbePage))) return nullptr;
    CProbePage* page = helper->Page();
    // Inheritable copies for the start alone; the list lets exactly these reach the helper,
    // whatever else of ours is inheritable. An inherited handle keeps its value in the helper.
    std::vector<CHandle> inherited;
    inherited.emplace_back(InheritableCopy(helper->m_page.Mapping(), 0, DUPLICATE_SAME_ACCESS));
    inherited.emplace_back(InheritableCopy(::GetCurrentProcess(), SYNCHRONIZE, 0));
    for (DWORD i = 0; i < kSlotsPerHelper; ++i) {
        helper->m_go[i].Attach(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        helper->m_done[i].Attach(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!helper->m_go[i] || !helper->m_done[i]) return nullptr;
        inherited.emplace_back(InheritableCopy(helper->m_go[i].Get(), 0, DUPLICATE_SAME_ACCESS));
        page->go[i] = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(inherited.back().Get()));
        inherited.emplace_back(InheritableCopy(helper->m_done[i].Get(), 0, DUPLICATE_SAME_ACCESS));
        page->done[i] = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(inherited.back().Get()));
    }
    CChildStart start;
    for (const CHandle& handle : inherited) {
        if (!handle) return nullptr;
        start.inherit.push_back(handle.Get());
    }
    CProbeHelperLink link;
    link.mapping = inherited[0].Get();
    link.prober = inherited[1].Get();
    link.go = inherited[2].Get();
    link.done = inherited[3].Get();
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
    return helper;
}

std::optional<DWORD> CProbeHelper::Claim() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_retiring || m_ended || ::WaitForSingleObject(m_process.Get(), 0) != WAIT_TIMEOUT)
        return std::nullopt;
    for (DWORD i = 0; i < kSlotsPerHelper; ++i) {
        if (m_claimed[i] || m_abandoned[i]) continue;
        // A slot the helper gave up after its idle time stays given up.
        if (::InterlockedCompareExchange(&Page()->slots[i].state, kSlotBusy, kSlotIdle) !=
            kSlotIdle)
            continue;
        m_claimed[i] = true;
        return i;
    }
    return std::nullopt;
}

bool CProbeHelper::Serving() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_retiring && !m_ended && ::WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT;
}

bool CProbeHelper::Finished() const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (DWORD i = 0; i < kSlotsPerHelper; ++i)
        if (m_claimed[i]) return false;
    return m_ended || ::WaitForSingleObject(m_process.Get(), 0) != WAIT_TIMEOUT;
}

void CProbeHelper::Release(DWORD slot) {
    bool end = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_claimed[slot] = false;
        if (m_retiring) {
            end = true;
            for (DWORD i = 0; i < kSlotsPerHelper; ++i)
                if (m_claimed[i] && !m_abandoned[i]) end = false;
        } else {
            ::InterlockedExchange(&Page()->slots[slot].state, kSlotIdle);
        }
    }
    if (end) End();
}

void CProbeHelper::Abandon(DWORD slot) {
    bool end = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_abandoned[slot] = true;
        m_claimed[slot] = false;
        m_retiring = true;
        for (DWORD i = 0; i < kSlotsPerHelper; ++i)
            if (m_claimed[i] && !m_abandoned[i]) end = false;
    }
    // The last exchange under way ends it; until then the abandoned one goes on in there,
    // bounded by the helper's memory bound and the others' deadlines.
    if (end) End();
}

void CProbeHelper::End(bool forOthers) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_retiring = true;
        if (m_ended) return;
        m_ended = true;
        m_endedForOthers = forOthers;
    }
    if (!m_process) return;
    ::TerminateProcess(m_process.Get(), 1);
    ::WaitForSingleObject(m_process.Get(), kEndWaitMs);
}

CProbeHelper::Outcome CProbeHelper::Exchange(DWORD index, const ProbeTarget& target,
                                             const CProbeBounds& bounds, ULONGLONG deadline,
                                             std::optional<UtcSeconds>& leafExpiry,
                                             FailureCause& cause, CProbeReport& report) {
    cause = FailureCause::kUnknown;
    CProbeSlot* slot = &Page()->slots[index];
    const std::wstring server = WideFromCp932(target.server);
    const std::wstring object = WideFromCp932(target.object);
    if (server.size() >= kProbeTextChars || object.size() >= kProbeTextChars) {
        Release(index);
        return Outcome::kNotAnswered;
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
    ::SetEvent(m_go[index].Get());
    const ULONGLONG connectBy = ::GetTickCount64() + bounds.connectBoundMs;

    const HANDLE waits[2] = {m_done[index].Get(), m_process.Get()};
    for (;;) {
        const ULONGLONG now = ::GetTickCount64();
        report.connected = ::InterlockedCompareExchange(&slot->connected, 0, 0) != 0;
        if (now >= deadline) {
            cause = FailureCause::kTimedOut;
            Abandon(index);
            return Outcome::kNotAnswered;
        }
        if (!report.connected && now >= connectBy) {
            // The server has not taken the connection: nothing of it can come in time.
            cause = FailureCause::kTimedOut;
            report.endedAtConnectBound = true;
            Abandon(index);
            return Outcome::kNotAnswered;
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
            if (slot->leftOpen)
                Abandon(index);  // the helper waits to be ended with the request open
            else
                Release(index);
            return outcome == kSlotAnswered    ? Outcome::kAnswered
                   : outcome == kSlotNoSession ? Outcome::kNoSession
                                               : Outcome::kNotAnswered;
        }
        if (woken != WAIT_TIMEOUT) break;  // the helper is gone, or the wait failed
        if (OverMemory(bounds.helperMemoryBytes)) {
            // Only a server that keeps sending grows the helper: what it sends is not coming
            // to an answer, however long it were given. Which slot's it is cannot be told;
            // this exchange is the one that saw it.
            cause = FailureCause::kTimedOut;
            End(true);
            Release(index);
            return Outcome::kNotAnswered;
        }
    }
    bool askAgain;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        askAgain = m_endedForOthers;
    }
    // A helper gone in the middle of an exchange (ended from outside, or out of memory on
    // its own) leaves the cause unknown.
    End();
    Release(index);
    return askAgain ? Outcome::kAskAgain : Outcome::kNotAnswered;
}

CHttpProber::CHttpProber(CProbeBounds bounds, std::wstring helperProgram)
    : m_bounds(bounds),
      m_helperProgram(helperProgram.empty() ? ModuleFilePath(nullptr) : std::move(helperProgram)),
      m_job(::CreateJobObjectW(nullptr, nullptr)) {
    if (m_job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        // With this flag, closing the last handle to the job ends the processes in it.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(m_job.Get(), JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits);
    }
}

CHttpProber::~CHttpProber() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_helpers.clear();
}

bool CHttpProber::ClaimKept(CHelperSlot& taken) {
    // Helpers that are gone and hold no probe are forgotten on the way.
    m_helpers.erase(std::remove_if(m_helpers.begin(), m_helpers.end(),
                                   [](const std::shared_ptr<CProbeHelper>& helper) {
                                       return helper->Finished();
                                   }),
                    m_helpers.end());
    for (const std::shared_ptr<CProbeHelper>& helper : m_helpers) {
        if (const std::optional<DWORD> slot = helper->Claim()) {
            taken = {helper, *slot};
            return true;
        }
    }
    return false;
}

bool CHttpProber::TakeSlot(CHelperSlot& taken) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (ClaimKept(taken)) return true;
    }
    // One start at a time: probes that come together share the helper the first one starts
    // rather than start one each.
    std::lock_guard<std::mutex> starting(m_startLock);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (ClaimKept(taken)) return true;
    }
    std::shared_ptr<CProbeHelper> helper =
        CProbeHelper::Start(m_helperProgram, m_bounds.helperIdleMs, m_job.Get());
    if (!helper) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_helpers.push_back(helper);
    const std::optional<DWORD> slot = helper->Claim();
    if (!slot) return false;
    taken = {helper, *slot};
    return true;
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
    for (;;) {
        CHelperSlot taken;
        if (!TakeSlot(taken)) {
            if (cause) *cause = FailureCause::kHelperNotStarted;
            return ProbeResult::kCouldNotProbe;
        }
        std::optional<UtcSeconds> expiry;
        FailureCause why = FailureCause::kUnknown;
        how = CProbeReport();
        const CProbeHelper::Outcome outcome =
            taken.helper->Exchange(taken.slot, target, m_bounds, deadline, expiry, why, how);
        switch (outcome) {
        case CProbeHelper::Outcome::kAnswered:
            if (leafExpiry && target.secure) *leafExpiry = expiry;
            return ProbeResult::kAnswered;
        case CProbeHelper::Outcome::kNoSession:
            if (cause) *cause = FailureCause::kHelperNotStarted;
            return ProbeResult::kCouldNotProbe;
        case CProbeHelper::Outcome::kAskAgain:
            // Ended for another slot's exchange: this one is asked again, within its own
            // deadline, on another helper.
            if (::GetTickCount64() < deadline) continue;
            why = FailureCause::kTimedOut;
            break;
        case CProbeHelper::Outcome::kNotAnswered:
            break;
        }
        if (cause) *cause = why;
        return ProbeResult::kNotAnswered;
    }
}

std::vector<DWORD> CHttpProber::HelperProcessIds() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<DWORD> ids;
    for (const auto& helper : m_helpers)
        if (helper->Serving()) ids.push_back(helper->ProcessId());
    return ids;
}

ProbeResult ProbeHttpServer(const ProbeTarget& target) {
    // The pool goes with this local, so each call that gets as far as a helper pays for a process
    // start.
    CHttpProber prober;
    return prober.Probe(target);
}
