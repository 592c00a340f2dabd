#pragma once
// A notice: one thing the program has to tell someone, told through every channel (mail, box,
// log, tray, and whatever is added) that the notifier lets hear it. What a notice says in each
// channel is in NoticeTexts.h; which channel hears which notice is the notifier's rule.
#include "mail/SmtpMessage.h"
#include "notify/FailureCause.h"
#include "notify/ResultLog.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class NoticeKind {
    kDown,                // a target did not answer
    kBackUp,              // a target told of as down answers again
    kCertificateEnding,   // an HTTPS target's certificate ends within the warning's days
    kWatchGap,            // the watching stopped for a while (program not running, asleep)
    kAccountCheckFailed,  // the daily account check found accounts that cannot log in
    kUnexamined,          // targets of a kind, or the list itself, cannot be examined
    kDeliveryFailed,      // an account or channel could not deliver another notice
    // Made by the alert rules (AlertRules.h) at the end of a pass:
    kReminder,  // a target told as down is still down (`count`: which reminder, `downFor`)
    kSummary,   // many targets newly down in one pass, one notice (`lines`, `count`)
    kUnstable,  // a target that keeps changing state (`count`: changes in its last passes)
    // Not something to tell: a target that answered. Only the day's log ("[成功]") and the
    // manual check's box hear it, so that every outcome takes the same way.
    kAnswered,
};

// Where a notice comes from; it decides the texts and whether a box waits for its reader.
enum class NoticeOccasion {
    kPass,            // the periodic worker: a box holds the pass until it is closed
    kUnattendedPass,  // the worker with nobody at the desk: no box holds the pass
    kManualCheck,     // the button "チェック": its own texts, a box for every target, no log
};

// What cannot be examined (kUnexamined).
enum class Unexamined {
    kHttpTargets,  // the probe could not ask anything
    kPingTargets,  // Kestping.exe could not be started
    kTcpTargets,   // no connection could be tried at all
    kTargetList,   // the list could not be read at all (held by an editor past its wait)
    // The unattended mode's state file cannot be written (a folder in its place): which
    // targets are down and when the watching stopped are not kept for the next start.
    kWatchState,
    // A pass, a check or a thread of the monitoring ended on an error before it was through:
    // what it had not reached yet went unexamined. The detail says where and what.
    kCutShort,
    // The history (History.db) was no whole database: moved aside (detail: the name it has
    // now) and a new one made.
    kHistoryMovedAside,
    // The results cannot be written to the history (a full disk, a place that cannot be
    // written): the watching goes on, the results wait in memory up to a bound.
    kHistoryNotWritten,
    // The metrics file ("MetricsFile") cannot be written (detail: its path).
    kMetricsFile,
};
// How many kinds of unexamined there are: each is told once per run.
constexpr size_t kUnexaminedKinds = 9;

// The channels by what they are, for the notifier's rules and for a notice told elsewhere.
enum ChannelRole : unsigned {
    kMailChannel = 1u << 0,
    kBoxChannel = 1u << 1,
    kLogChannel = 1u << 2,
    kTrayChannel = 1u << 3,
    // Every channel added later (chat, webhooks): it hears the notices that tell someone.
    kOtherChannel = 1u << 4,
    // The status window, brought up in place of the unattended pass's boxes while the
    // setting StatusAlerts is on (the notifier's rule decides, see Notifier.h).
    kStatusWindowChannel = 1u << 5,
};

struct CNotice {
    NoticeKind kind = NoticeKind::kDown;
    NoticeOccasion occasion = NoticeOccasion::kPass;

    // The target: its line as listed, its kind ("HTTP", "HTTPS", "TCP", "PING"), port text and
    // address, and the target as the boxes name it (kind, port and address put together).
    std::string line;
    std::string kindText;
    std::string portText;
    std::string address;
    std::string targetText;

    // When it was found (a target's last failed attempt, the moment it answered again), with
    // the local offset: the mail carries it.
    CMailTime foundAt;
    // The date of its log line; none: the moment the line is written.
    std::optional<LocalTime> loggedAt;
    // Why a target did not answer, as its probe saw it.
    FailureCause cause = FailureCause::kUnknown;
    // kCertificateEnding: the end's date ("YYYY/MM/DD"). kWatchGap: the gap's text.
    // kUnexamined with kPingTargets: the folder where Kestping.exe was looked for.
    // kDeliveryFailed: what went wrong, in words.
    std::string detail;
    // kAccountCheckFailed: one line per account that failed. kSummary: one line per target
    // (its target text and cause). kDown with children (Parents.txt): the children down in the
    // same pass, as their target texts.
    std::vector<std::string> lines;
    // kReminder: which reminder (1 the first); kSummary: how many targets; kUnstable: how many
    // changes of state in its last passes.
    uint32_t count = 0;
    // kReminder: seconds since the target was found down.
    int64_t downFor = 0;
    // kUnexamined: what.
    Unexamined what = Unexamined::kHttpTargets;
    // kDeliveryFailed: who could not deliver ("アカウント2", a channel's name).
    std::string who;

    // The log switch as the notice's pass or check saw it.
    bool logSwitch = false;
    // Channels (ChannelRole bits) that have told it already, elsewhere: Kestping.exe mails and
    // logs a PING target's failure itself in its older modes.
    unsigned toldElsewhere = 0;
};

// Why a channel could not deliver a notice: who (an account, a channel) and what happened.
struct CDeliveryFailure {
    std::string who;
    std::string cause;
};

// One way of telling someone. Tell may block (a box that waits, a mail session) and is called
// from the worker, the manual check, the daily check and the probe threads' reports; a channel
// is safe to call from several threads at once. May throw (the day's log cannot be written):
// the notifier passes that on, as a pass has always ended on it.
class INoticeChannel {
public:
    virtual ~INoticeChannel() = default;
    // Tells `notice`; what could not be delivered goes into `failures`.
    virtual void Tell(const CNotice& notice, std::vector<CDeliveryFailure>& failures) = 0;

    // The rest is for a channel that delivers after Tell has returned, on a thread of its own
    // (a chat's post): a channel that delivers within Tell keeps these defaults.

    // Whether the channel is set up at all; one that is not hears nothing, and a program need
    // not tell anything here that it tells elsewhere on its behalf.
    virtual bool InUse() const { return true; }
    // What the channel later finds it could not deliver, told as a failure that Tell returned
    // would be. The notifier hands it over once, when the channel is added, and takes it back
    // (an empty function) before it goes; after that returns the old one is never called.
    using LateFailureReport =
        std::function<void(const CNotice& notice, const std::vector<CDeliveryFailure>& failures)>;
    virtual void SetLateFailureReport(LateFailureReport report) { (void)report; }
    // At exit: what still waits to be delivered gets until `deadline`, and no longer.
    virtual void FinishBy(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
};
