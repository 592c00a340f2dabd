#pragma once
// The recommended settings: what the installer's "おすすめの設定" gives a user whose first
// start finds no profile. They keep the watching going with nobody at the desk (no box holds
// it, an interval change does not end the program) and tell a recovery, in plain words, once
// per change, with reminders.
#include "settings/ProfileStore.h"

#include <cstdint>
#include <vector>

struct RecommendedSetting {
    const char* section;
    const char* key;
    uint32_t value;
};

// Every recommended value, stored with WriteProfileInt.
const std::vector<RecommendedSetting>& RecommendedSettings();

// Writes them all; false when one could not be written.
bool ApplyRecommendedSettings(IProfileStore& profile);
