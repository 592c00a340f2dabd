#include "notify/Notifier.h"

#include <algorithm>
#include <utility>

CNotifier::CNotifier(StopFunction stopping) : m_stopping(std::move(stopping)) {}

CNotifier::~CNotifier() {
    for (const CSlot& slot : m_slots) slot.channel->SetLateFailureReport(nullptr);
}

void CNotifier::Add(ChannelRole role, std::shared_ptr<INoticeChannel> channel) {
    if (!channel) return;
    const INoticeChannel* from = channel.get();
    // The channel lives in this notifier's slots, and the notifier takes the report back
    // before it goes: the channel never outlives what its report points to.
    channel->SetLateFailureReport(
        [this, from](const CNotice& notice, const std::vector<CDeliveryFailure>& failures) {
            TellUndelivered(notice, failures, from);
        });
    m_slots.push_back({role, std::move(channel)});
}

bool CNotifier::HasOtherChannels() const {
    return std::any_of(m_slots.begin(), m_slots.end(), [](const CSlot& slot) {
        return slot.role == kOtherChannel && slot.channel->InUse();
    });
}

void CNotifier::FinishBy(std::chrono::steady_clock::time_point deadline) {
    // Every channel's deliveries run meanwhile on their own threads: one deadline for all.
    for (const CSlot& slot : m_slots) slot.channel->FinishBy(deadline);
}

bool CNotifier::TellsPingHere() const {
    return HasOtherChannels() || (m_trayNotices && m_trayNotices()) || m_rulesOn.load();
}

void CNotifier::BeginPass(const CAlertSettings& settings, CAlertState* state) {
    std::lock_guard<std::mutex> lock(m_passLock);
    m_passHeld = settings.Any() && state != nullptr;
    m_rulesOn.store(settings.Any());
    m_passSettings = settings;
    m_passState = state;
    m_passRecords.clear();
    m_passBackUps.clear();
}

bool CNotifier::HoldsBack(const CNotice& notice) {
    if (notice.occasion == NoticeOccasion::kManualCheck) return false;
    if (notice.kind != NoticeKind::kDown && notice.kind != NoticeKind::kAnswered &&
        notice.kind != NoticeKind::kBackUp)
        return false;
    std::lock_guard<std::mutex> lock(m_passLock);
    if (!m_passHeld) return false;
    if (notice.kind == NoticeKind::kBackUp)
        m_passBackUps.push_back(notice);
    else
        m_passRecords.push_back({notice, std::nullopt});
    return true;
}

void CNotifier::EndPass(int64_t now) {
    std::vector<CNotice> told;
    {
        std::lock_guard<std::mutex> lock(m_passLock);
        if (!m_passHeld) return;
        m_passHeld = false;
        // The worker's own back-up notice goes with its target's outcome.
        for (CNotice& back : m_passBackUps)
            for (CPassRecord& record : m_passRecords)
                if (record.outcome.line == back.line && !record.backUp) {
                    record.backUp = back;
                    break;
                }
        told = DecidePass(m_passSettings, *m_passState, m_passRecords, now, Quiet());
        m_passRecords.clear();
        m_passBackUps.clear();
    }
    for (CNotice& notice : told) {
        // A target's own line went to the log as it was found; a back-up has none yet.
        if (notice.kind != NoticeKind::kBackUp) notice.toldElsewhere |= kLogChannel;
        TellExcept(notice, nullptr);
    }
}

bool CNotifier::ToStatusWindow(const CNotice& notice) const {
    if (notice.occasion != NoticeOccasion::kUnattendedPass) return false;
    if (notice.kind != NoticeKind::kDown && notice.kind != NoticeKind::kBackUp) return false;
    const bool window = std::any_of(m_slots.begin(), m_slots.end(), [](const CSlot& slot) {
        return slot.role == kStatusWindowChannel;
    });
    return window && m_statusAlerts && m_statusAlerts();
}

bool CNotifier::Hears(const CSlot& slot, const CNotice& notice, bool toStatusWindow) {
    const ChannelRole role = slot.role;
    if ((notice.toldElsewhere & role) != 0) return false;
    const bool manual = notice.occasion == NoticeOccasion::kManualCheck;
    // What nobody need answer at once: no box waits for it, the log and a balloon tell it.
    const bool list =
        notice.kind == NoticeKind::kUnexamined &&
        (notice.what == Unexamined::kTargetList || notice.what == Unexamined::kWatchState ||
         notice.what == Unexamined::kCutShort || notice.what == Unexamined::kHistoryMovedAside ||
         notice.what == Unexamined::kHistoryNotWritten || notice.what == Unexamined::kMetricsFile);
    switch (role) {
    case kMailChannel:
        return notice.kind == NoticeKind::kDown || notice.kind == NoticeKind::kBackUp ||
               notice.kind == NoticeKind::kCertificateEnding ||
               notice.kind == NoticeKind::kWatchGap || notice.kind == NoticeKind::kReminder ||
               notice.kind == NoticeKind::kSummary || notice.kind == NoticeKind::kUnstable;
    case kBoxChannel:
        if (toStatusWindow) return false;
        switch (notice.kind) {
        case NoticeKind::kReminder:
        case NoticeKind::kSummary:
        case NoticeKind::kUnstable:
        case NoticeKind::kDown:
        case NoticeKind::kBackUp:
        case NoticeKind::kCertificateEnding:
        case NoticeKind::kAccountCheckFailed:
            return true;
        case NoticeKind::kUnexamined:
            return !list;
        case NoticeKind::kAnswered:
            return manual;
        case NoticeKind::kWatchGap:
        case NoticeKind::kDeliveryFailed:
            return false;
        }
        return false;
    case kLogChannel:
        // The gap has always been written, whatever the switch: it is the log's own record
        // of the time it holds nothing.
        if (notice.kind == NoticeKind::kWatchGap) return true;
        if (!notice.logSwitch) return false;
        switch (notice.kind) {
        case NoticeKind::kDown:
        case NoticeKind::kAnswered:
            return !manual;  // the manual check writes no line
        case NoticeKind::kBackUp:
        case NoticeKind::kCertificateEnding:
        case NoticeKind::kAccountCheckFailed:
        case NoticeKind::kDeliveryFailed:
            return true;
        case NoticeKind::kUnexamined:
            return list;
        case NoticeKind::kWatchGap:
            return true;
        case NoticeKind::kReminder:
        case NoticeKind::kSummary:
        case NoticeKind::kUnstable:
            return false;  // its targets have their pass's lines
        }
        return false;
    case kTrayChannel:
        if (list) return true;
        if (m_trayNotices && m_trayNotices()) return notice.kind != NoticeKind::kAnswered;
        // One balloon a run is enough to send the user to the log; more would be noise.
        return notice.kind == NoticeKind::kDeliveryFailed &&
               !m_toldUndeliveredInTray.exchange(true);
    case kOtherChannel:
        return notice.kind != NoticeKind::kAnswered && slot.channel->InUse();
    case kStatusWindowChannel:
        return toStatusWindow;
    }
    return false;
}

void CNotifier::Tell(const CNotice& notice) {
    if (HoldsBack(notice)) {
        TellExcept(notice, nullptr, kLogChannel);
        return;
    }
    TellExcept(notice, nullptr);
}

void CNotifier::TellExcept(const CNotice& notice, const INoticeChannel* except, unsigned only) {
    if (notice.kind == NoticeKind::kUnexamined) {
        const size_t what = static_cast<size_t>(notice.what);
        if (what < kUnexaminedKinds && m_toldUnexamined[what].exchange(true)) return;
    }
    // Inside a maintenance window the log alone hears; the manual check is someone asking.
    if (only == 0 && notice.occasion != NoticeOccasion::kManualCheck && Quiet()) only = kLogChannel;
    std::vector<const CSlot*> order;
    for (const CSlot& slot : m_slots) order.push_back(&slot);
    if (notice.kind == NoticeKind::kAccountCheckFailed) {
        // Its lines are in the log before its box waits for someone to read it.
        std::stable_partition(order.begin(), order.end(),
                              [](const CSlot* slot) { return slot->role == kLogChannel; });
    }
    const bool toStatusWindow = ToStatusWindow(notice);
    for (const CSlot* slot : order) {
        if (Stopping()) return;
        if (only != 0 && (slot->role & only) == 0) continue;
        if (slot->channel.get() == except || !Hears(*slot, notice, toStatusWindow)) continue;
        std::vector<CDeliveryFailure> failures;
        try {
            slot->channel->Tell(notice, failures);
        } catch (...) {
            TellUndelivered(notice, failures, slot->channel.get());
            throw;
        }
        TellUndelivered(notice, failures, slot->channel.get());
    }
}

void CNotifier::TellUndelivered(const CNotice& notice,
                                const std::vector<CDeliveryFailure>& failures,
                                const INoticeChannel* from) {
    // A failure to deliver a delivery failure would only loop.
    if (notice.kind == NoticeKind::kDeliveryFailed) return;
    for (const CDeliveryFailure& failure : failures) {
        CNotice undelivered;
        undelivered.kind = NoticeKind::kDeliveryFailed;
        undelivered.occasion = notice.occasion;
        undelivered.line = notice.line;
        undelivered.kindText = notice.kindText;
        undelivered.portText = notice.portText;
        undelivered.address = notice.address;
        undelivered.targetText = notice.targetText;
        undelivered.foundAt = notice.foundAt;
        undelivered.who = failure.who;
        undelivered.detail = failure.cause;
        undelivered.logSwitch = notice.logSwitch;
        try {
            // Not to the channel that failed: it would only fail again.
            TellExcept(undelivered, from);
        } catch (...) {
            // The log that would have held it cannot be written: the notice it concerns goes on.
        }
    }
}
