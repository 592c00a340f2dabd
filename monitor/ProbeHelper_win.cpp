// TovrelProbe.exe: runs the probes' WinINet exchanges, one at a time, for the process that
// started it (Probe_win.cpp), which ends it by its handle when an exchange overruns a bound.
// Arguments: the handles and the idle time named in ProbeSlot_win.h, in decimal.
#include "monitor/ProbeExchange_win.h"
#include "monitor/ProbeSlot_win.h"

#include <windows.h>

#include <cstdlib>

namespace {

DWORD NumberArgument(const char* text) { return std::strtoul(text, nullptr, 10); }

HANDLE HandleArgument(const char* text) {
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(NumberArgument(text)));
}

ProbeSlotOutcome RunOne(CProbeSlot& slot, HANDLE done, HANDLE prober) {
    CProbeExchange exchange;
    slot.server[kProbeTextChars - 1] = 0;
    slot.object[kProbeTextChars - 1] = 0;
    const CProbeExchange::Outcome outcome =
        exchange.Run(slot.server, slot.object, static_cast<uint16_t>(slot.port), slot.secure != 0,
                     slot.operationTimeoutMs);
    if (outcome == CProbeExchange::Outcome::kNoSession) return kSlotNoSession;
    if (outcome == CProbeExchange::Outcome::kNotAnswered) return kSlotNotAnswered;
    if (exchange.ClosingMayReadBody()) {
        // Closing would read the body out. The answer is in; the prober ends this process,
        // and the socket goes with it unread.
        slot.outcome = kSlotAnswered;
        slot.leftOpen = 1;
        ::SetEvent(done);
        ::WaitForSingleObject(prober, INFINITE);
        ::ExitProcess(0);
    }
    return kSlotAnswered;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const HANDLE mapping = HandleArgument(argv[1]);
    const HANDLE go = HandleArgument(argv[2]);
    const HANDLE done = HandleArgument(argv[3]);
    const HANDLE prober = HandleArgument(argv[4]);
    const DWORD idleMs = NumberArgument(argv[5]);
    auto* slot = static_cast<CProbeSlot*>(
        ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CProbeSlot)));
    if (!slot) return 3;

    const HANDLE waits[2] = {go, prober};
    for (;;) {
        const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, idleMs);
        if (woken == WAIT_TIMEOUT) {
            if (::InterlockedCompareExchange(&slot->state, kSlotLeaving, kSlotIdle) == kSlotIdle)
                return 0;
            continue;  // claimed just now: the request is on its way
        }
        if (woken != WAIT_OBJECT_0) return 0;  // the prober is gone
        const ProbeSlotOutcome outcome = RunOne(*slot, done, prober);
        slot->outcome = outcome;
        slot->leftOpen = 0;
        ::SetEvent(done);
    }
}
