#include "probe/TcpProber_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/TcpConnect_win.h"

ProbeResult CTcpProber::Probe(const TcpTarget& target, FailureCause* cause) {
    FailureCause why = FailureCause::kUnknown;
    ProbeResult result = ProbeResult::kNotAnswered;
    // No host, a path after it or no port: nothing was tried, so nothing tells why.
    if (target.reachable) {
        switch (TcpConnect(WideFromCp932(target.host), target.port, m_boundMs)) {
        case TcpConnectOutcome::kAccepted:
            result = ProbeResult::kAnswered;
            break;
        case TcpConnectOutcome::kNoSockets:
            result = ProbeResult::kCouldNotProbe;
            why = FailureCause::kHelperNotStarted;
            break;
        // Nothing is sent, so no connection is ever reset: a reset in answer to the
        // connection request is the refusal itself.
        case TcpConnectOutcome::kRefused:
            why = FailureCause::kRefused;
            break;
        case TcpConnectOutcome::kNoAnswer:
            why = FailureCause::kTimedOut;
            break;
        case TcpConnectOutcome::kNotResolved:
            why = FailureCause::kNameNotFound;
            break;
        }
    }
    if (cause) *cause = why;
    return result;
}
