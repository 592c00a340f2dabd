/*
 * Keeps the recommended values in one table and writes them to whichever store the caller passes.
 */
#include "settings/RecommendedSettings.h"

#include "settings/ProfileKeys.h"

using namespace ProfileKeys;

const std::vector<RecommendedSetting>& RecommendedSettings() {
    static const std::vector<RecommendedSetting> settings = {
        {kOptionsSection, kUnattended, 1},     {kOptionsSection, kRecoveryNotice, 1},
        {kOptionsSection, kReadableMail, 1},   {kOptionsSection, kNotifyOnChange, 1},
        {kOptionsSection, kRemindMinutes, 60}, {kOptionsSection, kRemindTimes, 3},
    };
    return settings;
}

bool ApplyRecommendedSettings(IProfileStore& profile) {
    bool all = true;
    // The write stands left of &&, so one failed value does not keep the later ones from being
    // tried.
    for (const RecommendedSetting& setting : RecommendedSettings())
        all = profile.WriteProfileInt(setting.section, setting.key, setting.value) && all;
    return all;
}
