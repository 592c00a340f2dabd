#pragma once
// The monitoring worker: wait out the interval, make one pass over the list, again.
// Everything outside its own logic (profile, waits, the stop channel, the list, log switch,
// probes, Kestping, the state kept between runs) comes through IMonitorHost, and everything it
// tells goes to the host's notifier (notify/Notifier.h), so that a pass runs in a test without
// a window, a network or real waiting. The worker depends on the host interface alone.
#include "mail/SmtpMessage.h"
#include "monitor/HttpProbe.h"
#include "monitor/MonitorTarget.h"
#include "monitor/PingProgram.h"
#include "notify/Notifier.h"
#include "notify/ResultLog.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class IProfileStore;

constexpr uint64_t kMillisecondsPerHour = 3600000;
constexpr uint64_t kMillisecondsPerMinute = 60000;
constexpr int kAttemptsPerTarget = 5;                // HTTP, HTTPS and TCP alike
constexpr unsigned kPauseAfterFailedAttempt = 1000;  // ms
// With the mode for watching while nobody is at the desk: targets probed at the same time.
// Enough that 50 silent servers (57 s each) are waited for side by side, not one after another;
// each probe in flight holds one helper process.
constexpr size_t kTargetsAtOnce = 64;

// How an interval wait ended.
enum class WaitEnd {
    kRanOut,
    kShutdown,
    kResumed,  // the system resumed from sleep
};
// Why the worker looks for a gap in its watching.
enum class GapCause { kStartUp, kResume };

// One target's outcome as the history and the metrics keep it.
struct CTargetResult {
    UtcSeconds at = 0;
    bool up = false;
    std::optional<int64_t> milliseconds;  // the answering attempt's; none for PING
    FailureCause cause = FailureCause::kUnknown;
    std::optional<UtcSeconds> certificateExpiry;  // an answered HTTPS target's, when seen
};

// The list as a pass reads it. `whole` is false for a file beyond the list's bounds or one
// that could not be read to its end: the targets are then what could be read, and a line
// missing from them need not be gone from the file.
struct CTargetList {
    std::vector<MonitorTarget> targets;
    bool whole = true;
    // The file is there but nothing of it could be read (an editor held it past the wait).
    bool unreadable = false;
};

class IMonitorHost {
public:
    virtual ~IMonitorHost() = default;

    // The settings profile: read anew every cycle (interval) and by the mail.
    virtual const IProfileStore& Profile() const = 0;
    // The interval wait. True when it ran out; false when shutdown ended it early, which is
    // the only thing that may end it early.
    virtual bool WaitInterval(uint64_t milliseconds) = 0;
    // The pause after a failed attempt.
    virtual void Pause(unsigned milliseconds) = 0;
    // The stop channel: true once shutdown has begun (before the worker starts, too). No new
    // cycle, pass, target, mail or message after that.
    virtual bool Stopping() const = 0;

    // The list (either the old list or the new one, never half of each), parsed once: the
    // lines of known kinds, in file order.
    virtual CTargetList ReadTargetList() = 0;
    // Check box "ログを残す。" (false once the window is gone).
    virtual bool LogSwitch() = 0;
    // One attempt at an HTTP or HTTPS target. For an answered HTTPS target `leafExpiry` (may
    // be null) receives the end of the certificate the server sent, when the exchange saw it;
    // `cause` (may be null) why it did not answer.
    virtual ProbeResult ProbeHttpServer(const MonitorTarget& target,
                                        std::optional<UtcSeconds>* leafExpiry,
                                        FailureCause* cause) = 0;
    ProbeResult ProbeHttpServer(const MonitorTarget& target) {
        return ProbeHttpServer(target, nullptr, nullptr);
    }
    // One attempt at a TCP target: a connection, nothing sent.
    virtual ProbeResult ProbeTcpServer(const MonitorTarget& target, FailureCause* cause) = 0;
    // The local time now, with its offset: when a target is found down, for the mail.
    virtual CMailTime LocalTimeNow() = 0;
    // Hands a PING target to Kestping.exe and waits until it has ended; what its exit code says.
    virtual PingRun RunPingProgram(KestpingMode mode, const MonitorTarget& target,
                                   bool logSwitch) = 0;
    // Where Kestping.exe is looked for (code page 932): the user is told it when it is missing.
    virtual std::string KestpingFolder() const = 0;
    // Where every notice goes: mail, box, log, tray and the channels added to it.
    virtual CNotifier& Notifier() = 0;

    // The certificate warning (CertificateWarning.h). The clock: now, and the local
    // calendar time of a moment.
    virtual UtcSeconds Now() = 0;
    virtual LocalTime LocalTimeAt(UtcSeconds moment) = 0;
    // True, and noted where a restart finds it, when `line` was not warned on `today`
    // ("YYYY/MM/DD") yet.
    virtual bool ClaimCertificateWarning(const std::string& line, const std::string& today) = 0;

    // ---- Watching while nobody is at the desk ("Options" "Unattended" 1) ----
    // The interval wait that a resume from sleep also ends.
    virtual WaitEnd WaitIntervalOrResume(uint64_t milliseconds) = 0;
    // The local time now, for log lines that carry the moment of the failure.
    virtual LocalTime LocalNow() = 0;
    // The target lines reported down, as kept between runs; Store replaces them whole.
    virtual std::set<std::string> LoadDownTargets() = 0;
    virtual void StoreDownTargets(const std::set<std::string>& down) = 0;
    // A pass went over the whole list; `downCount` targets are down now. Marks the pass's end
    // (the gap rule) and fetches the heartbeat.
    virtual void PassCompleted(size_t downCount) = 0;
    // Looks for a gap since the last pass ended and, when there is one, tells of it through the
    // notifier (mail, log).
    // Returns how long to wait before the next pass: 0 after a gap.
    virtual uint64_t ReportGap(GapCause cause, uint64_t intervalMilliseconds) = 0;

    // ---- The alert rules (notify/AlertRules.h) ----
    // Parents.txt read against the listed target lines: child line → parent line.
    virtual std::map<std::string, std::string> ReadParents(
        const std::vector<std::string>& listedLines) {
        (void)listedLines;
        return {};
    }
    // What the rules keep of each target between passes and runs, in the state file of both
    // modes; Store replaces it whole.
    virtual CAlertState LoadAlertState() { return {}; }
    virtual void StoreAlertState(const CAlertState& state) { (void)state; }

    // ---- The kept results: the history and the metrics file ----
    // A host that keeps none leaves these as they are.
    // True when results are kept ("HistoryDays" not 0, or a "MetricsFile"); read anew each
    // pass and check.
    virtual bool KeepsResults() { return false; }
    // One target's outcome, of a pass (`ofPass`) or of the manual check; kept in memory until
    // WriteResults.
    virtual void RecordResult(const MonitorTarget& target, const CTargetResult& result,
                              bool ofPass) {
        (void)target, (void)result, (void)ofPass;
    }
    // Writes what was recorded, in one transaction: before a box waits for a person, and at
    // the manual check's end.
    virtual void WriteResults() {}
    // A pass went over the list (`whole`) or was cut short: what it recorded is written, and
    // after a whole pass the metrics file replaced.
    virtual void PassEnded(double durationSeconds, bool whole) {
        (void)durationSeconds, (void)whole;
    }
};

// PING targets go to Kestping.exe only to be pinged (mode 3), and are told and recorded here
// like any other target, while a channel hears what Kestping cannot tell (the notifier's
// TellsPingHere) or results are kept.
bool PingToldHere(IMonitorHost& host);

// hours × 3,600,000 + minutes × 60,000, the numbers read as atoi does, in 64 bits; a
// negative total (only by editing the stored settings by hand) gives 0.
uint64_t IntervalMilliseconds(const std::string& hours, const std::string& minutes);
// The same from "TimeString" "HourString" (default "0") and "MinutesString" (default "15").
uint64_t ReadIntervalMilliseconds(const IProfileStore& profile);

// Tells that targets of a kind (or the list) cannot be examined; the notifier tells it once per
// run. A PING target's notice names the folder where Kestping.exe was looked for.
void TellUnexamined(IMonitorHost& host, Unexamined what, NoticeOccasion occasion, bool logSwitch);

// Called inside a catch block: tells that `where` ended on the error being handled, with what
// the error says (Unexamined::kCutShort: a log line with logging on and a balloon, once per
// run). A notifier that cannot tell it either (the log cannot be written) leaves it at that.
void TellCutShort(IMonitorHost& host, NoticeOccasion occasion, const char* where) noexcept;

// One pass over the list. An error ends the pass and is told (TellCutShort). With an alert
// rule on, the pass's targets are written to the log as they are found and told at the pass's
// end, as the rules decide.
void RunMonitorPass(IMonitorHost& host);

// "Options" "Unattended" is 1.
bool UnattendedMode(const IProfileStore& profile);
// One pass with the mode on: the targets probed kTargetsAtOnce at a time, each reported in list
// order (mail, a box that does not wait, log line dated at the failure); with "RecoveryNotice" 1
// a target reported down that answers again is told of once. A PING target goes to Kestping in
// its mode without a box: it mails and logs, and the pass shows the box and keeps the down
// state as for the others. An error ends the pass and is told (TellCutShort).
void RunUnattendedPass(IMonitorHost& host);

// The worker's loop: returns 0 when the host is stopping before a wait, or when shutdown ends
// a wait. The mode is read from the profile every cycle; with it on, a gap in watching is looked
// for at the start and after a resume, and a pass follows at once when there was one.
unsigned MonitorLoop(IMonitorHost& host);
