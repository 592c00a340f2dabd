#pragma once
// The one way every notice goes: the notifier holds the channels and decides which of them
// hear which notice, in what order, and what is told only once in a run. A channel that could
// not deliver a notice raises a kDeliveryFailed notice of its own (which raises none), told to
// every channel but the one that failed, so no notice is lost without a word. A channel that
// delivers later, on a thread of its own, hands its failures back through the report the
// notifier gave it (INoticeChannel::SetLateFailureReport); they are told the same way.
//
// Which channel hears what:
//   mail  kDown, kBackUp, kCertificateEnding, kWatchGap, kReminder, kSummary, kUnstable
//   box   kDown, kBackUp, kCertificateEnding, kAccountCheckFailed, kUnexamined (not the list,
//         the state file, a run cut short, the history nor the metrics file), kAnswered of the
//         manual check, kReminder, kSummary, kUnstable
//   log   with the log switch on: kDown and kAnswered of a pass, kBackUp, kCertificateEnding,
//         kAccountCheckFailed, kDeliveryFailed, kUnexamined of the list, of the state file, of a
//         run cut short, of the history and of the metrics file; kWatchGap always; never kReminder,
//         kSummary, kUnstable (their targets have their pass's own lines)
//   tray  kDeliveryFailed, kUnexamined of the list, of the state file, of a run cut short, of
//         the history and of the metrics file, each once per run; with the option "TrayNotice"
//         on, every notice but kAnswered (each delivery failure)
//   other every notice but kAnswered, while the channel is in use (a chat's destination set
//         up)
//   status window  kDown and kBackUp of the unattended pass, while its switch is on; the box
//         then stays quiet for them (one window instead of a box per target). Mail, log, tray
//         and the other channels hear them as ever.
// Channels hear a notice in the order they were added (the daily check's log lines come
// before its box). Once shutdown has begun, no further channel hears it. kUnexamined is told
// once per run for each of its kinds.
//
// The alert rules (AlertRules.h) stand in front of the channels. While a maintenance window is
// on (the quiet function), only the log hears anything but the manual check's notices. While
// a pass runs with any rule on (BeginPass … EndPass), its targets' outcomes (kDown, kAnswered
// and the worker's kBackUp) are written to the log at once and held back from every other
// channel; at the pass's end the rules decide what of them is told, and it is told then.
#include "notify/AlertRules.h"
#include "notify/Notice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CNotifier {
public:
    using StopFunction = std::function<bool()>;
    // `stopping` (may be empty): true once the program is ending.
    explicit CNotifier(StopFunction stopping = nullptr);
    CNotifier(const CNotifier&) = delete;
    CNotifier& operator=(const CNotifier&) = delete;

    // Takes back the late reports it gave: no channel calls into a notifier that is gone.
    ~CNotifier();

    // Adds a channel; the program builds its notifier once, before anything is told.
    void Add(ChannelRole role, std::shared_ptr<INoticeChannel> channel);

    // True when a channel beyond mail, box, log and tray was added and is in use: a program
    // that tells part of its notices elsewhere (Kestping.exe's own mail and log) must then tell
    // them all here.
    // The status window is not such a channel: it shows nothing that Kestping.exe tells.
    bool HasOtherChannels() const;

    // At exit, after the stop: every channel's waiting deliveries get until `deadline`.
    void FinishBy(std::chrono::steady_clock::time_point deadline);

    // The status window's switch (the setting StatusAlerts), asked once per notice; empty or
    // false: the boxes show the unattended pass's targets as ever. Before anything is told.
    void SetStatusAlertsSwitch(std::function<bool()> on) { m_statusAlerts = std::move(on); }

    // Whether the option "TrayNotice" is on, asked at each notice; before anything is told.
    using OptionFunction = std::function<bool()>;
    void SetTrayNotices(OptionFunction on) { m_trayNotices = std::move(on); }
    // True when PING targets must be told here rather than by Kestping.exe: a channel beyond
    // mail, box, log and tray hears them, or the tray does (Kestping.exe has no tray icon), or
    // an alert rule was on in the last pass begun (Kestping.exe knows no rules). They then go
    // to Kestping.exe in its mode that only pings.
    bool TellsPingHere() const;

    // Whether a maintenance window is on now (may be empty: never). Set before anything is told.
    using QuietFunction = std::function<bool()>;
    void SetQuietFunction(QuietFunction quiet) { m_quiet = std::move(quiet); }
    bool Quiet() const { return m_quiet && m_quiet(); }

    // A pass begins under `settings`; `state` (kept by the caller until EndPass) is what the
    // rules keep between passes. With no rule on, the pass is told as it goes, as always.
    void BeginPass(const CAlertSettings& settings, CAlertState* state);
    // The pass ended at `now` (UTC seconds): what the rules decide of it is told. A pass begun
    // with no rule on tells nothing here.
    void EndPass(int64_t now);

    // Tells `notice` through the channels that hear it. Safe from several threads at once.
    // What a channel throws passes to the caller, after what it could not deliver was told.
    void Tell(const CNotice& notice);

private:
    struct CSlot {
        ChannelRole role;
        std::shared_ptr<INoticeChannel> channel;
    };
    bool Hears(const CSlot& slot, const CNotice& notice, bool toStatusWindow);
    // The notice goes to the status window in place of a box.
    bool ToStatusWindow(const CNotice& notice) const;
    bool Stopping() const { return m_stopping && m_stopping(); }
    // Tells `notice` to every channel that hears it but `except` (may be null), `only` (0:
    // every role) limiting the roles.
    void TellExcept(const CNotice& notice, const INoticeChannel* except, unsigned only = 0);
    // Held back for the pass's end: a target's outcome in a pass with a rule on.
    bool HoldsBack(const CNotice& notice);
    void TellUndelivered(const CNotice& notice, const std::vector<CDeliveryFailure>& failures,
                         const INoticeChannel* from);

    const StopFunction m_stopping;
    std::function<bool()> m_statusAlerts;
    std::vector<CSlot> m_slots;
    OptionFunction m_trayNotices;
    // Told once per run: each kind of unexamined target, and the tray's word of a failure.
    std::atomic<bool> m_toldUnexamined[kUnexaminedKinds] = {};
    std::atomic<bool> m_toldUndeliveredInTray{false};
    QuietFunction m_quiet;
    // The pass under the rules: its settings, the caller's state, its outcomes so far.
    std::mutex m_passLock;
    bool m_passHeld = false;
    std::atomic<bool> m_rulesOn{false};
    CAlertSettings m_passSettings;
    CAlertState* m_passState = nullptr;
    std::vector<CPassRecord> m_passRecords;
    std::vector<CNotice> m_passBackUps;
};
