#pragma once
// What the monitor needs of the TCP check: a connection accepted or not, nothing sent. The
// probe room above (probe/) implements it; the program hands it to the worker's context.
#include "monitor/HttpProbe.h"
#include "monitor/ProbeTarget.h"

class ITcpProbe {
public:
    virtual ~ITcpProbe() = default;
    // One attempt, bounded in time. kAnswered when the connection was accepted; kNotAnswered
    // when it was refused, never answered, the name did not resolve or there is nothing to
    // connect to; kCouldNotProbe when no connection can be tried at all. Safe from several
    // threads at once.
    // `cause` (may be null) receives why it was not accepted, as for IHttpProbe.
    virtual ProbeResult Probe(const TcpTarget& target, FailureCause* cause) = 0;
    ProbeResult Probe(const TcpTarget& target) { return Probe(target, nullptr); }
};
