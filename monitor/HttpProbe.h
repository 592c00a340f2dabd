#pragma once
// What the monitor needs of the HTTP and HTTPS probe. The probe room above (probe/) implements
// it; the program hands its probe to the worker's context.
#include "monitor/ProbeTarget.h"

enum class ProbeResult {
    kAnswered,       // a status line came, whatever the status
    kNotAnswered,    // refused, silent, not resolved, certificate rejected, over a bound
    kCouldNotProbe,  // nothing was asked: no HTTP session, or the probe's helper cannot start
};

class IHttpProbe {
public:
    virtual ~IHttpProbe() = default;
    // One attempt. Safe from several threads at once.
    virtual ProbeResult Probe(const ProbeTarget& target) = 0;
};
