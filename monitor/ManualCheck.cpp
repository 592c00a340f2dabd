#include "monitor/ManualCheck.h"

#include "monitor/MonitorTarget.h"
#include "monitor/MonitorWorker.h"

#include <chrono>

namespace {

// One attempt; a PING target through Kestping's echoes alone, when it is told here.
ProbeResult CheckOnce(IMonitorHost& host, const MonitorTarget& target, FailureCause& cause,
                      std::optional<UtcSeconds>* leafExpiry) {
    switch (target.kind) {
    case TargetKind::kTcp:
        return host.ProbeTcpServer(target, &cause);
    case TargetKind::kPing:
        switch (host.RunPingProgram(KestpingMode::kQuiet, target, false)) {
        case PingRun::kAnswered:
            return ProbeResult::kAnswered;
        case PingRun::kNotStarted:
        case PingRun::kPassedOver:
            cause = FailureCause::kHelperNotStarted;
            return ProbeResult::kCouldNotProbe;
        case PingRun::kNotAnswered:
            break;
        }
        cause = FailureCause::kNoEchoReply;
        return ProbeResult::kNotAnswered;
    default:
        return host.ProbeHttpServer(target, leafExpiry, &cause);
    }
}

}  // namespace

void RunManualCheck(IMonitorHost& host) {
    try {
        const bool logSwitch = host.LogSwitch();
        // Kestping.exe tells the manual check's PING outcome itself (its boxes, its mail)
        // unless a channel hears what it cannot tell or the outcome is kept.
        const bool pingToldHere = PingToldHere(host);
        for (const MonitorTarget& target : host.ReadTargetList().targets) {
            if (target.kind == TargetKind::kPing && !pingToldHere) {
                if (host.RunPingProgram(KestpingMode::kManual, target, false) ==
                    PingRun::kNotStarted)
                    TellUnexamined(host, Unexamined::kPingTargets, NoticeOccasion::kManualCheck,
                                   logSwitch);
                continue;
            }
            FailureCause cause = FailureCause::kUnknown;
            const auto start = std::chrono::steady_clock::now();
            const ProbeResult result = CheckOnce(host, target, cause, nullptr);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            if (result == ProbeResult::kCouldNotProbe) {
                // Neither text would be true; the user hears why once.
                TellUnexamined(host,
                               target.kind == TargetKind::kPing  ? Unexamined::kPingTargets
                               : target.kind == TargetKind::kTcp ? Unexamined::kTcpTargets
                                                                 : Unexamined::kHttpTargets,
                               NoticeOccasion::kManualCheck, logSwitch);
                continue;
            }
            const bool answered = result == ProbeResult::kAnswered;
            CTargetResult kept;
            kept.at = host.Now();
            kept.up = answered;
            if (answered && target.kind != TargetKind::kPing) kept.milliseconds = took.count();
            kept.cause = cause;
            host.RecordResult(target, kept, false);
            // Each outcome's box waits for the user: what the check found so far is kept first.
            host.WriteResults();
            CNotice notice = TargetNotice(answered ? NoticeKind::kAnswered : NoticeKind::kDown,
                                          NoticeOccasion::kManualCheck, target);
            if (!answered) notice.foundAt = host.LocalTimeNow();
            notice.cause = cause;
            notice.logSwitch = logSwitch;
            host.Notifier().Tell(notice);
        }
    } catch (...) {
        // The check ends here; the targets after the error went unchecked.
        TellCutShort(host, NoticeOccasion::kManualCheck, "チェック");
    }
}
