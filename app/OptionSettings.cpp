/*
 * Defines the settings behind the options window and turns typed text into values fit to store.
 * The readers touch neither window nor profile: they return a value or a refusal, and the caller
 * shows and stores. Numbers are checked here, while the address and the maintenance text are put
 * to HeartbeatProbeTarget and ReadMaintenance.
 */
#include "app/OptionSettings.h"

#include "monitor/WatchState.h"
#include "notify/AlertRules.h"
#include "settings/ProfileKeys.h"

const COptionNumber kCertWarnDaysOption = {
    ProfileKeys::kOptionsSection,
    ProfileKeys::kCertWarnDays,
    ProfileKeys::kDefaultCertWarnDays,
    365,  // no certificate a browser takes lasts much longer than a year
    "証明書の期限を知らせる日数は、0から365までの数字で入力してください。",
};

std::optional<uint32_t> ReadOptionNumber(const std::string& text, const COptionNumber& option) {
    // Ten digits hold the largest uint32_t and cannot overflow the 64-bit sum. Leading zeros count
    // as well: "007" gives 7, eleven zeros are refused.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Compared before narrowing: 4294967297 cast first would turn into 1 and pass.
    if (value > option.maximum) return std::nullopt;
    return static_cast<uint32_t>(value);
}

const COptionSwitch kUnattendedOption = {ProfileKeys::kOptionsSection, ProfileKeys::kUnattended};
const COptionSwitch kRecoveryNoticeOption = {ProfileKeys::kOptionsSection,
                                             ProfileKeys::kRecoveryNotice};
const COptionSwitch kStatusAlertsOption = {ProfileKeys::kOptionsSection,
                                           ProfileKeys::kStatusAlerts};
const COptionSwitch kReadableMailOption = {ProfileKeys::kOptionsSection,
                                           ProfileKeys::kReadableMail};
const COptionSwitch kTrayNoticeOption = {ProfileKeys::kOptionsSection, ProfileKeys::kTrayNotice};

const char kHeartbeatUrlRefusal[] =
    "監視のたびにアクセスするURLは、http://かhttps://で始まるURLを入力してください。\n"
    "アクセスしないときは、空欄にしてください。";

std::optional<std::string> ReadHeartbeatUrl(const std::string& text) {
    // Empty means no heartbeat, so it is accepted before the address check.
    if (text.empty()) return text;
    if (!HeartbeatProbeTarget(text)) return std::nullopt;
    return text;
}

// The maximum works out to 10080, the number the refusal names; change both together.
const COptionNumber kRemindMinutesOption = {
    ProfileKeys::kOptionsSection,
    ProfileKeys::kRemindMinutes,
    0,
    7 * 24 * 60,
    "知らせ直すまでの分は、0から10080（1週間）までの数字で入力してください。",
};
const COptionNumber kRemindTimesOption = {
    ProfileKeys::kOptionsSection,
    ProfileKeys::kRemindTimes,
    ProfileKeys::kDefaultRemindTimes,
    100,
    "知らせ直す回数は、0から100までの数字で入力してください。",
};
// A 1 lies within these bounds; OnSaveAndClose turns it away.
const COptionNumber kSummaryAboveOption = {
    ProfileKeys::kOptionsSection,
    ProfileKeys::kSummaryAbove,
    0,
    1000,
    "まとめて知らせる件数は、0（まとめない）か、2から1000までの数字で入力してください。",
};
const COptionSwitch kNotifyOnChangeOption = {ProfileKeys::kOptionsSection,
                                             ProfileKeys::kNotifyOnChange};
const COptionSwitch kFlapHoldOption = {ProfileKeys::kOptionsSection, ProfileKeys::kFlapHold};

// One problem refuses the whole text: `stored` stays without a value and `refusal` gets one line
// per problem.
CMaintenanceInput ReadMaintenanceInput(const std::string& text) {
    const CMaintenanceRead read = ReadMaintenance(text);
    CMaintenanceInput input;
    if (read.problems.empty()) {
        input.stored = text;
        return input;
    }
    for (const std::string& problem : read.problems) input.refusal += problem + "\n";
    return input;
}
