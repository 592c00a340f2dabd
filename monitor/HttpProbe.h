#pragma once
// What the monitor needs of the HTTP and HTTPS probe. The probe room above (probe/) implements
// it; the program hands its probe to the worker's context.
#include "monitor/ProbeTarget.h"
#include "notify/FailureCause.h"

#include <cstdint>
#include <optional>

enum class ProbeResult {
    kAnswered,       // a status line came, whatever the status
    kNotAnswered,    // refused, silent, not resolved, certificate rejected, over a bound
    kCouldNotProbe,  // nothing was asked: no HTTP session, or the probe's helper cannot start
};

// Seconds since 1970-01-01 00:00 UTC.
using UtcSeconds = int64_t;

class IHttpProbe {
public:
    virtual ~IHttpProbe() = default;
    // One attempt. Safe from several threads at once. For an answered HTTPS target
    // `leafExpiry` (may be null) receives the moment after which the certificate that the
    // server sent (its own, not its authority's) is no longer valid, as that same exchange
    // saw it; otherwise it is left empty. `cause` (may be null) receives why a target that was
    // asked did not answer (kNotAnswered), or why nothing could be asked (kCouldNotProbe).
    virtual ProbeResult Probe(const ProbeTarget& target, std::optional<UtcSeconds>* leafExpiry,
                              FailureCause* cause) = 0;
    ProbeResult Probe(const ProbeTarget& target, std::optional<UtcSeconds>* leafExpiry) {
        return Probe(target, leafExpiry, nullptr);
    }
    ProbeResult Probe(const ProbeTarget& target) { return Probe(target, nullptr, nullptr); }
};
