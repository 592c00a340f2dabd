#pragma once
// The one way every notice goes: the notifier holds the channels and decides which of them
// hear which notice, in what order, and what is told only once in a run. A channel that could
// not deliver a notice raises a kDeliveryFailed notice of its own (which raises none), so no
// notice is lost without a word.
//
// Which channel hears what:
//   mail  kDown, kBackUp, kCertificateEnding, kWatchGap
//   box   kDown, kBackUp, kCertificateEnding, kAccountCheckFailed, kUnexamined (not the list
//         nor the state file), kAnswered of the manual check
//   log   with the log switch on: kDown and kAnswered of a pass, kBackUp, kCertificateEnding,
//         kAccountCheckFailed, kDeliveryFailed, kUnexamined of the list and of the state file;
//         kWatchGap always
//   tray  kDeliveryFailed, kUnexamined of the list and of the state file, each once per run;
//         with the option "TrayNotice" on, every notice but kAnswered (each delivery failure)
//   other every notice but kAnswered
//   status window  kDown and kBackUp of the unattended pass, while its switch is on; the box
//         then stays quiet for them (one window instead of a box per target). Mail, log, tray
//         and the other channels hear them as ever.
// Channels hear a notice in the order they were added (the daily check's log lines come
// before its box). Once shutdown has begun, no further channel hears it. kUnexamined is told
// once per run for each of its kinds.
#include "notify/Notice.h"

#include <atomic>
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

    // Adds a channel; the program builds its notifier once, before anything is told.
    void Add(ChannelRole role, std::shared_ptr<INoticeChannel> channel);

    // True when a channel beyond mail, box, log and tray was added: a program that tells part
    // of its notices elsewhere (Kestping.exe's own mail and log) must then tell them all here.
    // The status window is not such a channel: it shows nothing that Kestping.exe tells.
    bool HasOtherChannels() const;

    // The status window's switch (the setting StatusAlerts), asked once per notice; empty or
    // false: the boxes show the unattended pass's targets as ever. Before anything is told.
    void SetStatusAlertsSwitch(std::function<bool()> on) { m_statusAlerts = std::move(on); }
    // Whether the option "TrayNotice" is on, asked at each notice; before anything is told.
    using OptionFunction = std::function<bool()>;
    void SetTrayNotices(OptionFunction on) { m_trayNotices = std::move(on); }
    // True when PING targets must be told here rather than by Kestping.exe: a channel beyond
    // mail, box, log and tray hears them, or the tray does (Kestping.exe has no tray icon).
    bool TellsPingHere() const;

    // Tells `notice` through the channels that hear it. Safe from several threads at once.
    // What a channel throws passes to the caller, after what it could not deliver was told.
    void Tell(const CNotice& notice);

private:
    struct CSlot {
        ChannelRole role;
        std::shared_ptr<INoticeChannel> channel;
    };
    bool Hears(ChannelRole role, const CNotice& notice, bool toStatusWindow);
    // The notice goes to the status window in place of a box.
    bool ToStatusWindow(const CNotice& notice) const;
    bool Stopping() const { return m_stopping && m_stopping(); }
    void TellUndelivered(const CNotice& notice, const std::vector<CDeliveryFailure>& failures);

    const StopFunction m_stopping;
    std::function<bool()> m_statusAlerts;
    std::vector<CSlot> m_slots;
    OptionFunction m_trayNotices;
    // Told once per run: each kind of unexamined target, and the tray's word of a failure.
    std::atomic<bool> m_toldUnexamined[kUnexaminedKinds] = {};
    std::atomic<bool> m_toldUndeliveredInTray{false};
};
