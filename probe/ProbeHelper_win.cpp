#include "probe/ProbeHelper_win.h"

#include "platform/Handles_win.h"
#include "probe/ProbeExchange_win.h"
#include "probe/ProbeHelperLink_win.h"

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

int ServeProbes(const CProbeHelperLink& link) {
    CMappedView page;
    const CHandle go(link.go);
    const CHandle done(link.done);
    const CHandle prober(link.prober);
    if (!page.Open(link.mapping, sizeof(CProbeSlot))) return kHelperNoPage;
    auto* slot = static_cast<CProbeSlot*>(page.Get());

    const HANDLE waits[2] = {go.Get(), prober.Get()};
    for (;;) {
        const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, link.idleMs);
        if (woken == WAIT_TIMEOUT) {
            if (::InterlockedCompareExchange(&slot->state, kSlotLeaving, kSlotIdle) == kSlotIdle)
                return kHelperDone;
            continue;  // claimed just now: the request is on its way
        }
        if (woken != WAIT_OBJECT_0) return kHelperDone;  // the prober is gone
        const ProbeSlotOutcome outcome = RunOne(*slot, done.Get(), prober.Get());
        slot->outcome = outcome;
        slot->leftOpen = 0;
        ::SetEvent(done.Get());
    }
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
