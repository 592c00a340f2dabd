#include "monitor/MonitorWorker.h"

#include "monitor/CertificateWarning.h"
#include "monitor/InOrderRun.h"
#include "monitor/TargetLine.h"
#include "monitor/WatchState.h"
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

// The attempts at an HTTP, HTTPS or TCP target, a pause after each failed one. `failedAt` gets
// when the last failed attempt ended; an HTTPS target whose certificate a warning could
// concern (warnDays not 0) gets in `leafExpiry` the end of the certificate the server sent:
// nothing else looks at it. Nothing when shutdown cut the attempts short.
std::optional<ProbeResult> ProbeAttempts(IMonitorHost& host, const MonitorTarget& target,
                                         uint32_t warnDays, std::optional<UtcSeconds>& leafExpiry,
                                         CMailTime& failedAt) {
    std::optional<UtcSeconds>* const wanted =
        target.kind == TargetKind::kHttps && warnDays != 0 ? &leafExpiry : nullptr;
    ProbeResult result = ProbeResult::kNotAnswered;
    for (int attempt = 0; attempt < kAttemptsPerTarget; ++attempt) {
        result = ProbeOnce(host, target, wanted);
        if (result != ProbeResult::kNotAnswered) break;
        failedAt = host.LocalTimeNow();
        host.Pause(kPauseAfterFailedAttempt);
        if (host.Stopping()) return std::nullopt;
    }
    return result;
}

// An answered HTTPS target whose certificate ends within the warning's days: mail, box and
// log line, once a day. False when shutdown cut it short. Unattended, the box does not wait.
bool WarnOfCertificate(IMonitorHost& host, const MonitorTarget& target, UtcSeconds expiry,
                       uint32_t warnDays, bool logSwitch, bool unattended = false) {
    const UtcSeconds now = host.Now();
    if (!CertificateEndsWithin(expiry, now, warnDays)) return true;
    if (!host.ClaimCertificateWarning(target.line, DateText(host.LocalTimeAt(now)))) return true;
    const std::string date = DateText(host.LocalTimeAt(expiry));
    host.NotifyCertificateByMail(CertificateMailText(target.address, date),
                                 {target.line, host.LocalTimeNow()});
    if (host.Stopping()) return false;
    const std::string message =
        CertificateWarningMessage(KindText(target.kind), target.portText, target.address, date);
    if (unattended)
        host.ShowMessageWithoutWaiting("cert " + target.line, message);
    else
        host.ShowMessage(message);
    if (logSwitch) host.WriteCertificateLog(CertificateLogText(target.line, date));
    return true;
}

// Returns false when shutdown cut the target short; its outcome is then dropped whole.
bool CheckProbedTarget(IMonitorHost& host, const MonitorTarget& target, bool logSwitch,
                       uint32_t warnDays) {
    std::optional<UtcSeconds> leafExpiry;
    CMailTime failedAt;  // when the target was found down
    const std::optional<ProbeResult> attempts =
        ProbeAttempts(host, target, warnDays, leafExpiry, failedAt);
    if (!attempts) return false;
    const ProbeResult result = *attempts;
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
        const std::vector<MonitorTarget> targets = host.ReadTargetList().targets;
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

bool UnattendedMode(const IProfileStore& profile) {
    return profile.GetProfileInt(ProfileKeys::kOptionsSection, ProfileKeys::kUnattended, 0) == 1;
}

std::string WorkerRecoveryMessage(const std::string& kind, const std::string& port,
                                  const std::string& address) {
    return BuildTargetLine(kind, port, address) + "のサーバーは、復旧しました。";
}

namespace {

// What the probing of one target found, kept until its turn to be reported.
struct CTargetOutcome {
    enum class What { kNotProbed, kAnswered, kNotAnswered, kCouldNotProbe, kPingNotStarted };
    What what = What::kNotProbed;
    LocalTime when{};      // when its last attempt ended
    CMailTime failedAt;    // of the last failed attempt: when the target was found down
    CMailTime answeredAt;  // when it answered
    std::optional<UtcSeconds>
        leafExpiry;  // an answered HTTPS target's, when a warning could follow
};

void ProbeForPass(IMonitorHost& host, const MonitorTarget& target, bool logSwitch,
                  uint32_t warnDays, CTargetOutcome& outcome) {
    using What = CTargetOutcome::What;
    if (target.kind == TargetKind::kPing) {
        // Kestping mails and logs on its own and leaves the box to the report, which must not
        // wait for a person.
        const PingRun run = host.RunPingProgram(KestpingMode::kUnattended, target, logSwitch);
        if (run == PingRun::kPassedOver) return;
        outcome.when = host.LocalNow();
        outcome.answeredAt = outcome.failedAt = host.LocalTimeNow();
        outcome.what = run == PingRun::kNotStarted ? What::kPingNotStarted
                       : run == PingRun::kAnswered ? What::kAnswered
                                                   : What::kNotAnswered;
        return;
    }
    const std::optional<ProbeResult> attempts =
        ProbeAttempts(host, target, warnDays, outcome.leafExpiry, outcome.failedAt);
    if (!attempts) return;  // not probed to the end: dropped whole
    const ProbeResult result = *attempts;
    if (result == ProbeResult::kAnswered) outcome.answeredAt = host.LocalTimeNow();
    outcome.when = host.LocalNow();
    outcome.what = result == ProbeResult::kAnswered        ? What::kAnswered
                   : result == ProbeResult::kCouldNotProbe ? What::kCouldNotProbe
                                                           : What::kNotAnswered;
}

void ReportForPass(IMonitorHost& host, const MonitorTarget& target, const CTargetOutcome& outcome,
                   bool logSwitch, bool recoveryNotice, uint32_t warnDays,
                   std::set<std::string>& down) {
    using What = CTargetOutcome::What;
    // A PING target's failure mail and log lines are Kestping's; its box and notices are ours.
    const bool ping = target.kind == TargetKind::kPing;
    switch (outcome.what) {
    case What::kNotProbed:
        return;
    case What::kPingNotStarted:
        host.TellUnexamined(Unexamined::kPingTargets);
        return;
    case What::kCouldNotProbe:
        host.TellUnexamined(target.kind == TargetKind::kTcp ? Unexamined::kTcpTargets
                                                            : Unexamined::kHttpTargets);
        return;
    case What::kAnswered:
        if (down.erase(target.line) && recoveryNotice) {
            host.NotifyRecoveryByMail(target.address, {target.line, outcome.answeredAt});
            // A key of its own: a failure box still open must not swallow the news that the
            // target is back, which its mail and log line already tell.
            host.ShowMessageWithoutWaiting(
                "back " + target.line,
                WorkerRecoveryMessage(KindText(target.kind), target.portText, target.address));
            if (logSwitch) host.WriteResultLogAt(LogMark::kRecovered, target.line, outcome.when);
        }
        if (logSwitch && !ping)  // Kestping wrote its own line
            host.WriteResultLogAt(LogMark::kSucceeded, target.line, outcome.when);
        if (outcome.leafExpiry)
            WarnOfCertificate(host, target, *outcome.leafExpiry, warnDays, logSwitch, true);
        return;
    case What::kNotAnswered:
        down.insert(target.line);
        if (!ping) host.NotifyByMail(target.address, {target.line, outcome.failedAt});
        if (host.Stopping()) return;
        host.ShowMessageWithoutWaiting(
            target.line,
            WorkerFailureMessage(KindText(target.kind), target.portText, target.address));
        if (logSwitch && !ping) host.WriteResultLogAt(LogMark::kFailed, target.line, outcome.when);
        return;
    }
}

}  // namespace

void RunUnattendedPass(IMonitorHost& host) {
    std::set<std::string> down;
    std::vector<std::string> listed;
    bool loaded = false;
    bool listWhole = false;
    const auto stillDown = [&] { return listWhole ? DownStillListed(down, listed) : down; };
    try {
        const bool logSwitch = host.LogSwitch();
        const bool recoveryNotice =
            host.Profile().GetProfileInt(ProfileKeys::kOptionsSection, ProfileKeys::kRecoveryNotice,
                                         0) == 1;
        const uint32_t warnDays = ReadCertWarnDays(host.Profile());
        const CTargetList list = host.ReadTargetList();
        const std::vector<MonitorTarget>& targets = list.targets;
        down = host.LoadDownTargets();
        // A target is forgotten only when its line is gone from a list read whole.
        listWhole = list.whole;
        loaded = true;
        listed.reserve(targets.size());
        for (const MonitorTarget& target : targets) listed.push_back(target.line);
        std::vector<CTargetOutcome> outcomes(targets.size());
        const size_t reported = RunInOrder(
            targets.size(), kTargetsAtOnce,
            [&](size_t i) { ProbeForPass(host, targets[i], logSwitch, warnDays, outcomes[i]); },
            [&](size_t i) {
                ReportForPass(host, targets[i], outcomes[i], logSwitch, recoveryNotice, warnDays,
                              down);
            },
            [&] { return host.Stopping(); });
        if (reported == targets.size() && !host.Stopping()) {
            down = stillDown();
            host.StoreDownTargets(down);
            host.PassCompleted(down.size());
            return;
        }
    } catch (...) {
        // An error ends the pass silently; what was reported before it is kept below.
    }
    if (!loaded) return;
    try {
        // Every target told of as down stays so, also when the pass ended early.
        host.StoreDownTargets(stillDown());
    } catch (...) {
    }
}

unsigned MonitorLoop(IMonitorHost& host) {
    bool first = true;
    for (;;) {
        if (host.Stopping()) return 0;
        uint64_t interval = 0;
        bool unattended = false;
        try {
            interval = ReadIntervalMilliseconds(host.Profile());
            unattended = UnattendedMode(host.Profile());
        } catch (...) {
            // A profile that cannot be read gives the defaults.
            interval =
                IntervalMilliseconds(ProfileKeys::kDefaultHours, ProfileKeys::kDefaultMinutes);
        }
        if (!unattended) {
            first = false;
            if (!host.WaitInterval(interval)) return 0;
            if (host.Stopping()) return 0;
            RunMonitorPass(host);
            continue;
        }
        uint64_t wait = interval;
        if (first) wait = host.ReportGap(GapCause::kStartUp, interval);
        first = false;
        for (;;) {
            const WaitEnd end = host.WaitIntervalOrResume(wait);
            if (end == WaitEnd::kShutdown) return 0;
            if (end == WaitEnd::kRanOut) break;
            wait = host.ReportGap(GapCause::kResume, interval);
            if (host.Stopping()) return 0;
        }
        if (host.Stopping()) return 0;
        RunUnattendedPass(host);
    }
}
