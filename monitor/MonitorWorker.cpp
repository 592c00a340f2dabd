#include "monitor/MonitorWorker.h"

#include "monitor/TargetLine.h"
#include "text/DecimalText.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"

uint64_t IntervalMilliseconds(const std::string& hours, const std::string& minutes) {
    const int64_t total = static_cast<int64_t>(LeadingDecimal(hours)) * kMillisecondsPerHour +
                          static_cast<int64_t>(LeadingDecimal(minutes)) * kMillisecondsPerMinute;
    return total < 0 ? 0 : static_cast<uint64_t>(total);
}

uint64_t ReadIntervalMilliseconds(const IProfileStore& profile) {
    using namespace ProfileKeys;
    return IntervalMilliseconds(
        profile.GetProfileString(kIntervalSection, kHours, kDefaultHours),
        profile.GetProfileString(kIntervalSection, kMinutes, kDefaultMinutes));
}

const char kServerMayBeDown[] = "のアドレスのサーバーは、落ちている可能性があります。";
const char kCannotProbeMessage[] =
    "HTTPとHTTPSの項目を確認できません（確認用のTovrel.exeを起動できないか、"
    "HTTPの通信を始められません）。\n"
    "ソフトを一度、終了し、再度、起動してください。";

std::string WorkerFailureMessage(const std::string& kind, const std::string& port,
                                 const std::string& address) {
    return BuildTargetLine(kind, port, address) + kServerMayBeDown;
}

namespace {

// Returns false when shutdown cut the target short; its outcome is then dropped whole.
bool CheckHttpTarget(IMonitorHost& host, const MonitorTarget& target, bool logSwitch) {
    ProbeResult result = ProbeResult::kNotAnswered;
    CMailTime failedAt;  // of the last failed attempt: when the target was found down
    for (int attempt = 0; attempt < kAttemptsPerTarget; ++attempt) {
        result = host.ProbeHttpServer(target);
        if (result != ProbeResult::kNotAnswered) break;
        failedAt = host.LocalTimeNow();
        host.Pause(kPauseAfterFailedAttempt);
        if (host.Stopping()) return false;
    }
    if (result == ProbeResult::kCouldNotProbe) {
        // Nothing was asked, so there is nothing to mail or log; the user hears of it once.
        host.TellUnexamined(Unexamined::kHttpTargets);
        return true;
    }
    const bool answered = result == ProbeResult::kAnswered;
    if (!answered) {
        host.NotifyByMail(target.address, {target.line, failedAt});
        if (host.Stopping()) return false;
        host.ShowMessage(
            WorkerFailureMessage(KindText(target.kind), target.portText, target.address));
    }
    if (logSwitch) host.WriteResultLog(answered, target.line);
    return true;
}

}  // namespace

void RunMonitorPass(IMonitorHost& host) {
    try {
        const bool logSwitch = host.LogSwitch();
        const std::vector<MonitorTarget> targets = host.ReadTargetList();
        for (const MonitorTarget& target : targets) {
            if (host.Stopping()) return;
            if (target.kind == TargetKind::kPing) {
                if (host.RunPingProgram(KestpingMode::kPeriodic, target, logSwitch) ==
                    PingRun::kNotStarted)
                    host.TellUnexamined(Unexamined::kPingTargets);
            } else if (!CheckHttpTarget(host, target, logSwitch)) {
                return;
            }
        }
    } catch (...) {
        // An error ends the pass silently; the next one starts from the first line again.
    }
}

unsigned MonitorLoop(IMonitorHost& host) {
    for (;;) {
        if (host.Stopping()) return 0;
        uint64_t interval = 0;
        try {
            interval = ReadIntervalMilliseconds(host.Profile());
        } catch (...) {
            // A profile that cannot be read gives the defaults.
            interval =
                IntervalMilliseconds(ProfileKeys::kDefaultHours, ProfileKeys::kDefaultMinutes);
        }
        if (!host.WaitInterval(interval)) return 0;
        if (host.Stopping()) return 0;
        RunMonitorPass(host);
    }
}
