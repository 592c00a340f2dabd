#include "monitor/AlertSettings.h"

#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"

namespace {

uint32_t Int(const IProfileStore& profile, const char* key, uint32_t fallback) {
    return profile.GetProfileInt(ProfileKeys::kOptionsSection, key, fallback);
}

}  // namespace

CMaintenanceRead ReadStoredMaintenance(const IProfileStore& profile) {
    return ReadMaintenance(
        profile.GetProfileString(ProfileKeys::kOptionsSection, ProfileKeys::kMaintenance, ""));
}

CAlertSettings ReadAlertSettings(const IProfileStore& profile) {
    using namespace ProfileKeys;
    CAlertSettings settings;
    settings.notifyOnChange = Int(profile, kNotifyOnChange, 0) == 1;
    settings.recoveryNotice = Int(profile, kRecoveryNotice, 0) == 1;
    settings.remindMinutes = Int(profile, kRemindMinutes, 0);
    settings.remindTimes = Int(profile, kRemindTimes, kDefaultRemindTimes);
    settings.summaryAbove = Int(profile, kSummaryAbove, 0);
    settings.flapHold = Int(profile, kFlapHold, 0) == 1;
    settings.maintenance = ReadStoredMaintenance(profile).windows;
    return settings;
}
