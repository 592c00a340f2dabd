#include "monitor/MonitorWorker.h"

#include "monitor/CertificateWarning.h"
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

const char kCannotConnectMessage[] =
    "TCPの項目を確認できません（通信を始められません）。\n"
    "ソフトを一度、終了し、再度、起動してください。";

namespace {

// One attempt at an HTTP, HTTPS or TCP target.
ProbeResult ProbeOnce(IMonitorHost& host, const MonitorTarget& target,
                      std::optional<UtcSeconds>* leafExpiry) {
    if (target.kind == TargetKind::kTcp) return host.ProbeTcpServer(target);
    return host.ProbeHttpServer(target, leafExpiry);
}

// An answered HTTPS target whose certificate ends within the warning's days: mail, box and
// log line, once a day. False when shutdown cut it short.
bool WarnOfCertificate(IMonitorHost& host, const MonitorTarget& target, UtcSeconds expiry,
                       uint32_t warnDays, bool logSwitch) {
    const UtcSeconds now = host.Now();
    if (!CertificateEndsWithin(expiry, now, warnDays)) return true;
    if (!host.ClaimCertificateWarning(target.line, DateText(host.LocalTimeAt(now)))) return true;
    const std::string date = DateText(host.LocalTimeAt(expiry));
    host.NotifyByMail(CertificateMailText(target.address, date),
                      {target.line, host.LocalTimeNow(), MailTopic::kServerCert});
    if (host.Stopping()) return false;
    host.ShowMessage(
        CertificateWarningMessage(KindText(target.kind), target.portText, target.address, date));
    if (logSwitch) host.WriteCertificateLog(CertificateLogText(target.line, date));
    return true;
}

// Returns false when shutdown cut the target short; its outcome is then dropped whole.
bool CheckProbedTarget(IMonitorHost& host, const MonitorTarget& target, bool logSwitch,
                       uint32_t warnDays) {
    ProbeResult result = ProbeResult::kNotAnswered;
    std::optional<UtcSeconds> leafExpiry;
    // Asked only when a warning could follow: nothing else looks at the certificate.
    std::optional<UtcSeconds>* const wanted =
        target.kind == TargetKind::kHttps && warnDays != 0 ? &leafExpiry : nullptr;
    CMailTime failedAt;  // of the last failed attempt: when the target was found down
    for (int attempt = 0; attempt < kAttemptsPerTarget; ++attempt) {
        result = ProbeOnce(host, target, wanted);
        if (result != ProbeResult::kNotAnswered) break;
        failedAt = host.LocalTimeNow();
        host.Pause(kPauseAfterFailedAttempt);
        if (host.Stopping()) return false;
    }
    if (result == ProbeResult::kCouldNotProbe) {
        // Nothing was asked, so there is nothing to mail or log; the user hears of it once.
        host.TellUnexamined(target.kind == TargetKind::kTcp ? Unexamined::kTcpTargets
                                                            : Unexamined::kHttpTargets);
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
    if (answered && leafExpiry)
        return WarnOfCertificate(host, target, *leafExpiry, warnDays, logSwitch);
    return true;
}

}  // namespace

void RunMonitorPass(IMonitorHost& host) {
    try {
        const bool logSwitch = host.LogSwitch();
        const uint32_t warnDays = ReadCertWarnDays(host.Profile());
        const std::vector<MonitorTarget> targets = host.ReadTargetList();
        for (const MonitorTarget& target : targets) {
            if (host.Stopping()) return;
            if (target.kind == TargetKind::kPing) {
                if (host.RunPingProgram(KestpingMode::kPeriodic, target, logSwitch) ==
                    PingRun::kNotStarted)
                    host.TellUnexamined(Unexamined::kPingTargets);
            } else if (!CheckProbedTarget(host, target, logSwitch, warnDays)) {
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
