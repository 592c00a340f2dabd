/*
 * Takes the listed targets one after another on the calling thread and settles each before going
 * on to the next. The host does the probing, mailing and showing; the code here chooses the probe
 * by the target's kind and turns its result into a text.
 */
#include "monitor/ManualCheck.h"

#include "monitor/MonitorWorker.h"
#include "monitor/MonitorTarget.h"
#include "monitor/TargetLine.h"

std::string ManualSuccessMessage(const std::string& kind, const std::string& port,
                                 const std::string& address) {
    return BuildTargetLine(kind, port, address) + "のサーバーへの接続は、成功しました。";
}

std::string ManualFailureMessage(const std::string& port, const std::string& address) {
    return "(" + port + "ポート)" + address + kServerMayBeDown;
}

void RunManualCheck(IMonitorHost& host) {
    try {
        for (const MonitorTarget& target : host.ReadTargetList().targets) {
            if (target.kind == TargetKind::kPing) {
                // Only a failed start is told here; no outcome of the ping itself comes back to
                // this loop, so the common message below is skipped.
                if (host.RunPingProgram(KestpingMode::kManual, target, false) ==
                    PingRun::kNotStarted)
                    host.TellUnexamined(Unexamined::kPingTargets);
                continue;
            }
            const bool tcp = target.kind == TargetKind::kTcp;
            std::string message;
            switch (tcp ? host.ProbeTcpServer(target) : host.ProbeHttpServer(target)) {
            case ProbeResult::kAnswered:
                message =
                    ManualSuccessMessage(KindText(target.kind), target.portText, target.address);
                break;
            case ProbeResult::kNotAnswered:
                // Mailed before the box is shown, so that the mail does not wait for the user to
                // close it.
                host.NotifyByMail(target.address, {target.line, host.LocalTimeNow()});
                message = ManualFailureMessage(target.portText, target.address);
                break;
            case ProbeResult::kCouldNotProbe:
                // Neither text would be true; the user hears why once.
                host.TellUnexamined(tcp ? Unexamined::kTcpTargets : Unexamined::kHttpTargets);
                // Continues the loop over the targets, not the switch, so no box with an empty
                // message appears.
                continue;
            }
            host.ShowMessage(message);
        }
    } catch (...) {
        // An error ends the check silently.
    }
}
