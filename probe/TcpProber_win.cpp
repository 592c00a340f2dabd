#include "probe/TcpProber_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/TcpConnect_win.h"

ProbeResult CTcpProber::Probe(const TcpTarget& target, FailureCause* cause) {
    if (cause) *cause = FailureCause::kUnknown;
    if (!target.reachable) return ProbeResult::kNotAnswered;
    switch (TcpConnect(WideFromCp932(target.host), target.port, m_boundMs)) {
    case TcpConnectOutcome::kAccepted:
        return ProbeResult::kAnswered;
    case TcpConnectOutcome::kNoSockets:
        return ProbeResult::kCouldNotProbe;
    case TcpConnectOutcome::kRefused:
    case TcpConnectOutcome::kNoAnswer:
    case TcpConnectOutcome::kNotResolved:
        break;
    }
    return ProbeResult::kNotAnswered;
}
