#pragma once
// What the options window "オプション設定" edits, apart from its window: where each value is
// stored, its bounds, and how the typed text is read. A setting of another kind joins the
// window by a value here and a field in its template.
#include <cstdint>
#include <optional>
#include <string>

// A whole number from 0 up to `maximum`, stored with WriteProfileInt.
struct COptionNumber {
    const char* section;
    const char* key;
    uint32_t defaultValue;
    uint32_t maximum;
    const char* refusal;  // shown when the text is no number within the bounds
};

// "Options" "CertWarnDays": 0 to 365 days, 0 (off) by default.
extern const COptionNumber kCertWarnDaysOption;

// Digits alone (no blank, no sign), at most `option.maximum`; nothing for any other text.
std::optional<uint32_t> ReadOptionNumber(const std::string& text, const COptionNumber& option);

// A check box stored with WriteProfileInt as 1 (ticked) or 0; only 1 ticks it when read.
struct COptionSwitch {
    const char* section;
    const char* key;
};

// "Options" "Unattended" and "RecoveryNotice": off (0) by default.
extern const COptionSwitch kUnattendedOption;
extern const COptionSwitch kRecoveryNoticeOption;
// "Options" "StatusAlerts": with the mode on, the status window instead of a box per target.
extern const COptionSwitch kStatusAlertsOption;
// "Options" "ReadableMail" and "TrayNotice": off (0) by default.
extern const COptionSwitch kReadableMailOption;
extern const COptionSwitch kTrayNoticeOption;

// "Options" "RemindMinutes" (0 to a week), "RemindTimes" (0 to 100, 3 by default) and
// "SummaryAbove" (0 off, else 2 to 1000; 1 is refused with its words).
extern const COptionNumber kRemindMinutesOption;
extern const COptionNumber kRemindTimesOption;
extern const COptionNumber kSummaryAboveOption;
// "Options" "NotifyOnChange" and "FlapHold": off (0) by default.
extern const COptionSwitch kNotifyOnChangeOption;
extern const COptionSwitch kFlapHoldOption;
// "Options" "Maintenance", text, empty by default: the typed text as stored, or the lines
// that say what cannot be read in it (then nothing is stored).
struct CMaintenanceInput {
    std::optional<std::string> stored;
    std::string refusal;
};
CMaintenanceInput ReadMaintenanceInput(const std::string& text);

// "Options" "HeartbeatUrl", text, empty by default.
extern const char kHeartbeatUrlRefusal[];
// The typed address as stored: empty, or an "http://" or "https://" address the heartbeat can
// fetch. Nothing for any other text.
std::optional<std::string> ReadHeartbeatUrl(const std::string& text);
