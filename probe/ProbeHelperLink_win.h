#pragma once
// Both ends of the link between a probe and its helper, a second copy of the program's own file
// started in its helper mode: the helper's command line and the page they share. The page has
// kSlotsPerHelper slots; each slot carries one exchange at a time, on a thread of the helper's
// own, so that one helper process serves that many probes at once.
//
// Command line: the program's path in double quotes, the switch "/TovrelProbeHelper", four
// inherited handles (this page's mapping, the first slot's "go" event from probe to helper and
// its "done" event back, the probing process), the milliseconds after which a slot with nothing
// to do is given up (the helper ends once all are), and a check number made from those five;
// all in decimal, one blank apart, nothing else. Anything else, a person's odd arguments
// included, is no helper's command line. The other slots' events are inherited too; their
// values are on the page, written before the helper starts.
#include <windows.h>

#include <string>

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

// Slots of one helper: enough that a pass's 64 probes in flight share 8 processes, few enough
// that a helper ended at the memory bound takes few other exchanges with it (they are asked
// again elsewhere, within their own deadlines).
constexpr DWORD kSlotsPerHelper = 8;

struct CProbeSlot {
    volatile LONG state;  // ProbeSlotState, changed only with interlocked calls
    // The request, written by the probe before "go".
    DWORD operationTimeoutMs;
    DWORD port;
    DWORD secure;
    DWORD programAgent;  // 1: the program's own agent (the heartbeat), 0: the probes'
    // Set by the helper (interlocked) once its connection to the server is made, so that the
    // probe can give up an attempt whose connection request is never answered: Wine ignores
    // WinINet's connect time-out.
    volatile LONG connected;
    wchar_t server[kProbeTextChars];
    wchar_t object[kProbeTextChars];
    // The answer, written by the helper before "done".
    LONG outcome;   // ProbeSlotOutcome
    LONG leftOpen;  // 1: the helper kept the request open rather than read its body, and
                    // waits to be ended
    // Not answered, or no session: why (a FailureCause), as the helper's exchange saw it.
    LONG cause;
    // Answered over HTTPS: when the certificate the server sent ends (FILETIME, UTC); both
    // 0 when the exchange could not tell.
    DWORD leafExpiryLow;
    DWORD leafExpiryHigh;
};

// The shared page: the slots, and each slot's events as the helper's handle values.
struct CProbePage {
    CProbeSlot slots[kSlotsPerHelper];
    DWORD go[kSlotsPerHelper];
    DWORD done[kSlotsPerHelper];
};

// What the helper is handed: handle values as they are in the helper, which inherits them.
struct CProbeHelperLink {
    HANDLE mapping = nullptr;
    HANDLE go = nullptr;
    HANDLE done = nullptr;
    HANDLE prober = nullptr;  // SYNCHRONIZE only: the helper ends when the probing process has
    DWORD idleMs = 0;
};

// The probe's end: the helper's whole command line for `program`.
std::wstring ProbeHelperCommandLine(const std::wstring& program, const CProbeHelperLink& link);

// The helper's end: true, with `link` filled in, only for a command line exactly as
// ProbeHelperCommandLine builds it (the program's path aside).
bool ReadProbeHelperCommandLine(const wchar_t* commandLine, CProbeHelperLink& link);
