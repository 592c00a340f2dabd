#pragma once
// The TCP check: one bounded connection attempt per probe, in the calling thread. Unlike an
// HTTP exchange it needs no helper process: the attempt is the program's own socket, and
// waiting for it is bounded by a select that nothing can hold up.
#include "monitor/TcpProbe.h"

#include <winsock2.h>
#include <windows.h>

// Each attempt, the name's look-up included.
constexpr DWORD kTcpAttemptBoundMs = 10000;

class CTcpProber final : public ITcpProbe {
public:
    // boundMs: the bound of one attempt; only tests shorten it.
    explicit CTcpProber(DWORD boundMs = kTcpAttemptBoundMs) : m_boundMs(boundMs) {}

    // kAnswered when one of the host's addresses accepted the connection; kCouldNotProbe when
    // Winsock cannot be started (cause kHelperNotStarted). Otherwise the cause is kRefused,
    // kTimedOut (the bound ran out) or kNameNotFound (no address, or the look-up outran the
    // bound); kUnknown for a target with nothing to connect to.
    ProbeResult Probe(const TcpTarget& target, FailureCause* cause) override;
    using ITcpProbe::Probe;

private:
    const DWORD m_boundMs;
};
