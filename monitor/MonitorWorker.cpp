#include "monitor/MonitorWorker.h"

#include "monitor/AlertSettings.h"
#include "monitor/CertificateWarning.h"
#include "monitor/InOrderRun.h"
#include "monitor/TargetLine.h"
#include "monitor/WatchState.h"
#include "notify/NoticeTexts.h"
#include "text/DecimalText.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"

#include <chrono>
#include <exception>

void TellUnexamined(IMonitorHost& host, Unexamined what, NoticeOccasion occasion, bool logSwitch) {
    CNotice notice;
    notice.kind = NoticeKind::kUnexamined;
    notice.occasion = occasion;
    notice.what = what;
    notice.logSwitch = logSwitch;
    if (what == Unexamined::kPingTargets) notice.detail = host.KestpingFolder();
    host.Notifier().Tell(notice);
}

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

// Kestping.exe tells a PING target's failure itself (mail, log line, and in the default mode
// its box) unless a channel hears what it cannot tell (TellsPingHere), or its outcome is to be
// kept: then it only pings (mode 3), and the target is told and recorded here like any other.
bool PingToldHere(IMonitorHost& host) {
    return host.Notifier().TellsPingHere() || host.KeepsResults();
}

namespace {

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// The alert rules over one pass: read at its start, told and kept at its end.
class CRulesForPass {
public:
    CRulesForPass(IMonitorHost& host, const CTargetList& list) : m_host(host) {
        m_settings = ReadAlertSettings(host.Profile());
        m_listed.reserve(list.targets.size());
        for (const MonitorTarget& target : list.targets) m_listed.push_back(target.line);
        m_settings.parents = host.ReadParents(m_listed);
        m_whole = list.whole;
        if (m_settings.KeepsState()) m_state = host.LoadAlertState();
        host.Notifier().BeginPass(m_settings, &m_state);
    }
    CRulesForPass(const CRulesForPass&) = delete;
    CRulesForPass& operator=(const CRulesForPass&) = delete;
    // The pass's end (also one cut short): what the rules decide is told, the state kept.
    void End() {
        if (m_ended) return;
        m_ended = true;
        m_host.Notifier().EndPass(m_host.Now());
        if (!m_settings.KeepsState()) return;
        // A target is forgotten only when its line is gone from a list read whole.
        if (m_whole) {
            const std::set<std::string> listed(m_listed.begin(), m_listed.end());
            for (auto it = m_state.begin(); it != m_state.end();)
                it = listed.count(it->first) ? std::next(it) : m_state.erase(it);
        }
        m_host.StoreAlertState(m_state);
    }
    ~CRulesForPass() {
        try {
            End();
        } catch (...) {
            // A pass that ends on an error ends silently, as always.
        }
    }

private:
    IMonitorHost& m_host;
    CAlertSettings m_settings;
    CAlertState m_state;
    std::vector<std::string> m_listed;
    bool m_whole = true;
    bool m_ended = false;
};

Unexamined UnexaminedKind(const MonitorTarget& target) {
    return target.kind == TargetKind::kTcp ? Unexamined::kTcpTargets : Unexamined::kHttpTargets;
}

// One attempt at an HTTP, HTTPS or TCP target.
ProbeResult ProbeOnce(IMonitorHost& host, const MonitorTarget& target,
                      std::optional<UtcSeconds>* leafExpiry, FailureCause* cause) {
    if (target.kind == TargetKind::kTcp) return host.ProbeTcpServer(target, cause);
    return host.ProbeHttpServer(target, leafExpiry, cause);
}

// What the attempts at one target found.
struct CAttempts {
    ProbeResult result = ProbeResult::kNotAnswered;
    FailureCause cause = FailureCause::kUnknown;  // of the last failed attempt
    CMailTime failedAt;                           // when the last failed attempt ended
    std::optional<UtcSeconds> leafExpiry;         // see ProbeAttempts
    std::optional<int64_t> milliseconds;          // the answering attempt's time
};

// The outcome as the history keeps it.
CTargetResult ResultOf(IMonitorHost& host, const CAttempts& attempts) {
    CTargetResult result;
    result.at = host.Now();
    result.up = attempts.result == ProbeResult::kAnswered;
    result.milliseconds = result.up ? attempts.milliseconds : std::nullopt;
    result.cause = attempts.cause;
    result.certificateExpiry = attempts.leafExpiry;
    return result;
}

// The attempts at an HTTP, HTTPS or TCP target, a pause after each failed one. An HTTPS target
// whose certificate a warning could concern (warnDays not 0) gets in `leafExpiry` the end of
// the certificate the server sent: nothing else looks at it. Nothing when shutdown cut the
// attempts short.
std::optional<CAttempts> ProbeAttempts(IMonitorHost& host, const MonitorTarget& target,
                                       uint32_t warnDays, bool keepsResults) {
    CAttempts attempts;
    // The metrics tell every HTTPS target's certificate end.
    std::optional<UtcSeconds>* const wanted =
        target.kind == TargetKind::kHttps && (warnDays != 0 || keepsResults) ? &attempts.leafExpiry
                                                                             : nullptr;
    for (int attempt = 0; attempt < kAttemptsPerTarget; ++attempt) {
        FailureCause cause = FailureCause::kUnknown;
        const SteadyClock::time_point start = SteadyClock::now();
        attempts.result = ProbeOnce(host, target, wanted, &cause);
        if (attempts.result == ProbeResult::kAnswered)
            attempts.milliseconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start)
                    .count();
        if (attempts.result != ProbeResult::kNotAnswered) break;
        attempts.cause = cause;
        attempts.failedAt = host.LocalTimeNow();
        host.Pause(kPauseAfterFailedAttempt);
        if (host.Stopping()) return std::nullopt;
    }
    return attempts;
}

// The PING target through Kestping's echoes alone: what its exit code says, as attempts.
std::optional<CAttempts> PingAttempts(IMonitorHost& host, const MonitorTarget& target) {
    CAttempts attempts;
    switch (host.RunPingProgram(KestpingMode::kQuiet, target, false)) {
    case PingRun::kPassedOver:
        return std::nullopt;
    case PingRun::kAnswered:
        attempts.result = ProbeResult::kAnswered;
        break;
    case PingRun::kNotAnswered:
        attempts.cause = FailureCause::kNoEchoReply;
        attempts.failedAt = host.LocalTimeNow();
        break;
    case PingRun::kNotStarted:
        attempts.result = ProbeResult::kCouldNotProbe;
        attempts.cause = FailureCause::kHelperNotStarted;
        break;
    }
    return attempts;
}

Unexamined UnexaminedOf(const MonitorTarget& target) {
    return target.kind == TargetKind::kPing ? Unexamined::kPingTargets : UnexaminedKind(target);
}

// An answered HTTPS target whose certificate ends within the warning's days: mail, box and
// log line, once a day. False when shutdown cut it short.
bool WarnOfCertificate(IMonitorHost& host, const MonitorTarget& target, UtcSeconds expiry,
                       uint32_t warnDays, bool logSwitch, NoticeOccasion occasion) {
    const UtcSeconds now = host.Now();
    if (!CertificateEndsWithin(expiry, now, warnDays)) return true;
    if (!host.ClaimCertificateWarning(target.line, DateText(host.LocalTimeAt(now)))) return true;
    // Its box may wait for a person: what the pass found so far is kept first.
    if (occasion == NoticeOccasion::kPass) host.WriteResults();
    CNotice notice = TargetNotice(NoticeKind::kCertificateEnding, occasion, target);
    notice.detail = DateText(host.LocalTimeAt(expiry));
    notice.foundAt = host.LocalTimeNow();
    notice.logSwitch = logSwitch;
    host.Notifier().Tell(notice);
    return !host.Stopping();
}

// Returns false when shutdown cut the target short; its outcome is then dropped whole.
bool CheckTarget(IMonitorHost& host, const MonitorTarget& target, bool logSwitch, uint32_t warnDays,
                 bool keepsResults) {
    const std::optional<CAttempts> attempts =
        target.kind == TargetKind::kPing ? PingAttempts(host, target)
                                         : ProbeAttempts(host, target, warnDays, keepsResults);
    if (!attempts) return !host.Stopping();
    if (attempts->result == ProbeResult::kCouldNotProbe) {
        // Nothing was asked, so there is nothing to mail, log or keep; the user hears of it
        // once, in a box that may wait: what the pass found so far is kept first.
        host.WriteResults();
        TellUnexamined(host, UnexaminedOf(target), NoticeOccasion::kPass, logSwitch);
        return true;
    }
    const bool answered = attempts->result == ProbeResult::kAnswered;
    host.RecordResult(target, ResultOf(host, *attempts), true);
    // A failure's box waits for a person, holding the pass.
    if (!answered) host.WriteResults();
    CNotice notice = TargetNotice(answered ? NoticeKind::kAnswered : NoticeKind::kDown,
                                  NoticeOccasion::kPass, target);
    notice.foundAt = answered ? host.LocalTimeNow() : attempts->failedAt;
    notice.cause = attempts->cause;
    notice.logSwitch = logSwitch;
    host.Notifier().Tell(notice);
    if (host.Stopping()) return false;
    if (answered && attempts->leafExpiry)
        return WarnOfCertificate(host, target, *attempts->leafExpiry, warnDays, logSwitch,
                                 NoticeOccasion::kPass);
    return true;
}

// A list that could not be read at all is no empty list: the user hears of it, once a run.
void TellIfUnreadable(IMonitorHost& host, const CTargetList& list, NoticeOccasion occasion,
                      bool logSwitch) {
    if (list.unreadable) TellUnexamined(host, Unexamined::kTargetList, occasion, logSwitch);
}

// Where a run was cut short, as TellCutShort names it.
const char kPassWhere[] = "監視の回";
const char kDownStateWhere[] = "落ちている項目の記録";
const char kProfileWhere[] = "設定の読み込み";

// Inside a catch block: what the error being handled says.
std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "不明なエラー";
    }
}

}  // namespace

void RunMonitorPass(IMonitorHost& host) {
    const SteadyClock::time_point start = SteadyClock::now();
    bool whole = false;
    try {
        const bool logSwitch = host.LogSwitch();
        const uint32_t warnDays = ReadCertWarnDays(host.Profile());
        const CTargetList list = host.ReadTargetList();
        TellIfUnreadable(host, list, NoticeOccasion::kPass, logSwitch);
        CRulesForPass rules(host, list);
        const bool keepsResults = host.KeepsResults();
        const bool pingToldHere = PingToldHere(host);
        for (const MonitorTarget& target : list.targets) {
            if (host.Stopping()) break;
            if (target.kind == TargetKind::kPing && !pingToldHere) {
                if (host.RunPingProgram(KestpingMode::kPeriodic, target, logSwitch) ==
                    PingRun::kNotStarted)
                    TellUnexamined(host, Unexamined::kPingTargets, NoticeOccasion::kPass,
                                   logSwitch);
            } else if (!CheckTarget(host, target, logSwitch, warnDays, keepsResults)) {
                break;
            }
        }
        rules.End();
        whole = !host.Stopping() && !list.unreadable;
    } catch (...) {
        // The pass ends here; the next one starts from the first line again.
        TellCutShort(host, NoticeOccasion::kPass, kPassWhere);
    }
    try {
        // What the pass found is kept, also when it ended early.
        host.PassEnded(SecondsSince(start), whole);
    } catch (...) {
    }
}

void TellCutShort(IMonitorHost& host, NoticeOccasion occasion, const char* where) noexcept {
    try {
        CNotice notice;
        notice.kind = NoticeKind::kUnexamined;
        notice.what = Unexamined::kCutShort;
        notice.occasion = occasion;
        notice.detail = std::string(where) + "（" + CurrentErrorText() + "）";
        notice.logSwitch = host.LogSwitch();
        const UtcSeconds now = host.Now();
        notice.foundAt = host.LocalTimeNow();
        notice.loggedAt = host.LocalTimeAt(now);
        host.Notifier().Tell(notice);
    } catch (...) {
        // The log that would hold it cannot be written either, and nothing is left to tell it.
    }
}

bool UnattendedMode(const IProfileStore& profile) {
    return profile.GetProfileInt(ProfileKeys::kOptionsSection, ProfileKeys::kUnattended, 0) == 1;
}

namespace {

// What the probing of one target found, kept until its turn to be reported.
struct CTargetOutcome {
    enum class What { kNotProbed, kAnswered, kNotAnswered, kCouldNotProbe, kPingNotStarted };
    What what = What::kNotProbed;
    LocalTime when{};      // when its last attempt ended
    CMailTime failedAt;    // of the last failed attempt: when the target was found down
    CMailTime answeredAt;  // when it answered
    FailureCause cause = FailureCause::kUnknown;
    std::optional<UtcSeconds>
        leafExpiry;  // an answered HTTPS target's, when a warning could follow
    // As the history keeps it; none for a target not probed to its end.
    std::optional<CTargetResult> result;
};

void ProbeForPass(IMonitorHost& host, const MonitorTarget& target, bool pingToldHere,
                  uint32_t warnDays, bool keepsResults, bool logSwitch, CTargetOutcome& outcome) {
    using What = CTargetOutcome::What;
    if (target.kind == TargetKind::kPing && !pingToldHere) {
        // Kestping mails and logs on its own and leaves the box to the report, which must not
        // wait for a person.
        const PingRun run = host.RunPingProgram(KestpingMode::kUnattended, target, logSwitch);
        if (run == PingRun::kPassedOver) return;
        outcome.when = host.LocalNow();
        outcome.answeredAt = outcome.failedAt = host.LocalTimeNow();
        outcome.cause = FailureCause::kNoEchoReply;
        outcome.what = run == PingRun::kNotStarted ? What::kPingNotStarted
                       : run == PingRun::kAnswered ? What::kAnswered
                                                   : What::kNotAnswered;
        return;
    }
    const std::optional<CAttempts> attempts =
        target.kind == TargetKind::kPing ? PingAttempts(host, target)
                                         : ProbeAttempts(host, target, warnDays, keepsResults);
    if (!attempts) return;  // not probed to the end: dropped whole
    if (attempts->result != ProbeResult::kCouldNotProbe) outcome.result = ResultOf(host, *attempts);
    if (attempts->result == ProbeResult::kAnswered) outcome.answeredAt = host.LocalTimeNow();
    outcome.when = host.LocalNow();
    outcome.failedAt = attempts->failedAt;
    outcome.cause = attempts->cause;
    outcome.leafExpiry = attempts->leafExpiry;
    const bool ping = target.kind == TargetKind::kPing;
    outcome.what = attempts->result == ProbeResult::kAnswered ? What::kAnswered
                   : attempts->result == ProbeResult::kCouldNotProbe
                       ? (ping ? What::kPingNotStarted : What::kCouldNotProbe)
                       : What::kNotAnswered;
}

void ReportForPass(IMonitorHost& host, const MonitorTarget& target, const CTargetOutcome& outcome,
                   bool logSwitch, bool recoveryNotice, uint32_t warnDays, bool pingToldHere,
                   std::set<std::string>& down) {
    using What = CTargetOutcome::What;
    constexpr NoticeOccasion kOccasion = NoticeOccasion::kUnattendedPass;
    // A PING target's failure mail and log lines are Kestping's, unless it only pinged; its
    // box and notices are ours.
    const unsigned toldByKestping =
        target.kind == TargetKind::kPing && !pingToldHere ? (kMailChannel | kLogChannel) : 0u;
    switch (outcome.what) {
    case What::kNotProbed:
        return;
    case What::kPingNotStarted:
        TellUnexamined(host, Unexamined::kPingTargets, kOccasion, logSwitch);
        return;
    case What::kCouldNotProbe:
        TellUnexamined(host, UnexaminedKind(target), kOccasion, logSwitch);
        return;
    case What::kAnswered: {
        if (outcome.result) host.RecordResult(target, *outcome.result, true);
        if (down.erase(target.line) && recoveryNotice) {
            CNotice back = TargetNotice(NoticeKind::kBackUp, kOccasion, target);
            back.foundAt = outcome.answeredAt;
            back.loggedAt = outcome.when;
            back.logSwitch = logSwitch;
            host.Notifier().Tell(back);
        }
        CNotice answered = TargetNotice(NoticeKind::kAnswered, kOccasion, target);
        answered.foundAt = outcome.answeredAt;
        answered.loggedAt = outcome.when;
        answered.logSwitch = logSwitch;
        answered.toldElsewhere = toldByKestping;  // Kestping wrote its own line
        host.Notifier().Tell(answered);
        if (outcome.leafExpiry)
            WarnOfCertificate(host, target, *outcome.leafExpiry, warnDays, logSwitch, kOccasion);
        return;
    }
    case What::kNotAnswered: {
        if (outcome.result) host.RecordResult(target, *outcome.result, true);
        down.insert(target.line);
        CNotice notice = TargetNotice(NoticeKind::kDown, kOccasion, target);
        notice.foundAt = outcome.failedAt;
        notice.loggedAt = outcome.when;
        notice.cause = outcome.cause;
        notice.logSwitch = logSwitch;
        notice.toldElsewhere = toldByKestping;
        host.Notifier().Tell(notice);
        return;
    }
    }
}

}  // namespace

void RunUnattendedPass(IMonitorHost& host) {
    const SteadyClock::time_point start = SteadyClock::now();
    // What the pass found is kept, however it ends.
    struct CPassEnding {
        IMonitorHost& host;
        SteadyClock::time_point start;
        bool done = false;
        void End(bool whole = false) {
            if (done) return;
            done = true;
            try {
                host.PassEnded(SecondsSince(start), whole);
            } catch (...) {
            }
        }
        ~CPassEnding() { End(); }
    } ending{host, start};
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
        TellIfUnreadable(host, list, NoticeOccasion::kUnattendedPass, logSwitch);
        CRulesForPass rules(host, list);
        const bool keepsResults = host.KeepsResults();
        const bool pingToldHere = PingToldHere(host);
        listed.reserve(targets.size());
        for (const MonitorTarget& target : targets) listed.push_back(target.line);
        std::vector<CTargetOutcome> outcomes(targets.size());
        const size_t reported = RunInOrder(
            targets.size(), kTargetsAtOnce,
            [&](size_t i) {
                ProbeForPass(host, targets[i], pingToldHere, warnDays, keepsResults, logSwitch,
                             outcomes[i]);
            },
            [&](size_t i) {
                ReportForPass(host, targets[i], outcomes[i], logSwitch, recoveryNotice, warnDays,
                              pingToldHere, down);
            },
            [&] { return host.Stopping(); });
        rules.End();
        if (reported == targets.size() && !host.Stopping()) {
            // Kept before the dialog hears that the pass is over.
            ending.End(true);
            down = stillDown();
            host.StoreDownTargets(down);
            host.PassCompleted(down.size());
            return;
        }
    } catch (...) {
        // What was reported before it is kept below.
        TellCutShort(host, NoticeOccasion::kUnattendedPass, kPassWhere);
    }
    if (!loaded) return;
    try {
        // Every target told of as down stays so, also when the pass ended early.
        host.StoreDownTargets(stillDown());
    } catch (...) {
        TellCutShort(host, NoticeOccasion::kUnattendedPass, kDownStateWhere);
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
            // A profile that cannot be read gives the defaults; the user hears of it once.
            TellCutShort(host, NoticeOccasion::kPass, kProfileWhere);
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
