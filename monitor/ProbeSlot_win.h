#pragma once
// The page a probe shares with its helper process (TovrelProbe.exe), one exchange at a time.
// The helper's command line holds, in decimal, four inherited handles (this page's mapping, the
// "go" event from probe to helper, the "done" event back, the probing process) and the
// milliseconds after which a helper with nothing to do ends itself.
#include <windows.h>

// Server name and request target, each with its terminating zero. An address that does not
// fit is not probed (WinINet takes no URL this long either).
constexpr DWORD kProbeTextChars = 8192;

enum ProbeSlotState : LONG {
    kSlotIdle = 0,     // waiting for "go"
    kSlotBusy = 1,     // claimed by a probe: a request is on its way or under way
    kSlotLeaving = 2,  // the helper ended itself after its idle time
};

enum ProbeSlotOutcome : LONG {
    kSlotNotAnswered = 0,
    kSlotAnswered = 1,
    kSlotNoSession = 2,  // no HTTP session could be opened at all
};

struct CProbeSlot {
    volatile LONG state;  // ProbeSlotState, changed only with interlocked calls
    // The request, written by the probe before "go".
    DWORD operationTimeoutMs;
    DWORD port;
    DWORD secure;
    wchar_t server[kProbeTextChars];
    wchar_t object[kProbeTextChars];
    // The answer, written by the helper before "done".
    LONG outcome;   // ProbeSlotOutcome
    LONG leftOpen;  // 1: the helper kept the request open rather than read its body, and
                    // waits to be ended
};
