#include "probe/ProbeHelper_win.h"

#include "platform/Handles_win.h"
#include "probe/ProbeExchange_win.h"
#include "probe/ProbeHelperLink_win.h"

#include <process.h>

#include <vector>

namespace {

// Exit codes; nobody reads them but a person looking at the process.
constexpr int kHelperDone = 0;
constexpr int kHelperNoPage = 3;  // the handed mapping could not be mapped
constexpr int kHelperFailed = 4;  // memory ran out; the prober sees the process gone

ProbeSlotOutcome RunOne(CProbeSlot& slot, HANDLE done, HANDLE prober) {
    CProbeExchange exchange;
    slot.server[kProbeTextChars - 1] = 0;
    slot.object[kProbeTextChars - 1] = 0;
    const CProbeExchange::Outcome outcome =
        exchange.Run(slot.server, slot.object, static_cast<uint16_t>(slot.port), slot.secure != 0,
                     slot.operationTimeoutMs,
                     slot.programAgent != 0 ? kProgramUserAgent : kProbeUserAgent, &slot.connected);
    slot.cause = static_cast<LONG>(exchange.Cause());
    if (outcome == CProbeExchange::Outcome::kNoSession) return kSlotNoSession;
    if (outcome == CProbeExchange::Outcome::kNotAnswered) return kSlotNotAnswered;
    FILETIME expiry = {};
    if (slot.secure != 0 && exchange.LeafCertificateExpiry(expiry)) {
        slot.leafExpiryLow = expiry.dwLowDateTime;
        slot.leafExpiryHigh = expiry.dwHighDateTime;
    }
    if (exchange.ClosingMayReadBody()) {
        // Closing would read the body out. The answer is in; the prober ends this process,
        // and the socket goes with it unread.
        slot.outcome = kSlotAnswered;
        slot.leftOpen = 1;
        ::SetEvent(done);
        ::WaitForSingleObject(prober, INFINITE);
        ::ExitProcess(kHelperDone);
    }
    return kSlotAnswered;
}

struct CSlotWork {
    CProbeSlot* slot;
    HANDLE go;
    HANDLE done;
    HANDLE prober;
    DWORD idleMs;
};

// One slot's exchanges, one after another, until the slot has had nothing to do for its idle
// time or the prober is gone.
void ServeSlot(const CSlotWork& work) {
    CProbeSlot* slot = work.slot;
    const HANDLE waits[2] = {work.go, work.prober};
    for (;;) {
        const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, work.idleMs);
        if (woken == WAIT_TIMEOUT) {
            if (::InterlockedCompareExchange(&slot->state, kSlotLeaving, kSlotIdle) == kSlotIdle)
                return;
            continue;  // claimed just now: the request is on its way
        }
        if (woken != WAIT_OBJECT_0) return;  // the prober is gone
        const ProbeSlotOutcome outcome = RunOne(*slot, work.done, work.prober);
        slot->outcome = outcome;
        slot->leftOpen = 0;
        ::SetEvent(work.done);
    }
}

unsigned __stdcall SlotThread(void* param) {
    ServeSlot(*static_cast<const CSlotWork*>(param));
    return 0;
}

// The slots' threads reserve this much stack: an exchange's calls need far less, and Wine
// gives each at least its own minimum anyway.
constexpr unsigned kSlotStackBytes = 256 * 1024;

int ServeProbes(const CProbeHelperLink& link) {
    CMappedView view;
    const CHandle prober(link.prober);
    if (!view.Open(link.mapping, sizeof(CProbePage))) return kHelperNoPage;
    auto* page = static_cast<CProbePage*>(view.Get());
    // The first slot's events are the command line's; the others are on the page.
    CHandle events[2 * kSlotsPerHelper];
    CSlotWork work[kSlotsPerHelper];
    for (DWORD i = 0; i < kSlotsPerHelper; ++i) {
        const HANDLE go = i == 0 ? link.go : reinterpret_cast<HANDLE>(UINT_PTR{page->go[i]});
        const HANDLE done = i == 0 ? link.done : reinterpret_cast<HANDLE>(UINT_PTR{page->done[i]});
        events[2 * i].Attach(go);
        events[2 * i + 1].Attach(done);
        work[i] = {&page->slots[i], go, done, prober.Get(), link.idleMs};
    }
    // The first slot on this thread, the others on threads of their own; the helper ends
    // when every slot has been given up.
    std::vector<CHandle> threads;
    for (DWORD i = 1; i < kSlotsPerHelper; ++i) {
        CHandle thread(reinterpret_cast<HANDLE>(
            ::_beginthreadex(nullptr, kSlotStackBytes, SlotThread, &work[i],
                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)));
        if (!thread) {
            // A slot without its thread is never claimed for long: it stays busy and the
            // prober's wait for it ends at its bounds. Leave it for good instead.
            ::InterlockedCompareExchange(&page->slots[i].state, kSlotLeaving, kSlotIdle);
            continue;
        }
        threads.push_back(std::move(thread));
    }
    ServeSlot(work[0]);
    for (const CHandle& thread : threads) ::WaitForSingleObject(thread.Get(), INFINITE);
    return kHelperDone;
}

}  // namespace

std::optional<int> RunAsProbeHelper() {
    CProbeHelperLink link;
    if (!ReadProbeHelperCommandLine(::GetCommandLineW(), link)) return std::nullopt;
    try {
        return ServeProbes(link);
    } catch (...) {
        return kHelperFailed;
    }
}
