#pragma once
// The installer's mark for the recommended settings, read at start. The installer runs
// elevated, perhaps as another administrator, so it cannot reach the user's own profile: it
// leaves the mark under the machine's key, and each user's first start takes it up.
#include "settings/ProfileStore.h"

// Before anything reads or writes the profile (reading creates its keys): when the user has
// no profile HKEY_CURRENT_USER\Software\<maker>\<profile> yet and the machine's key holds the
// mark 1, writes the recommended settings into `profile`. True when it did.
bool ApplyMachineRecommendation(const char* makerKey, const char* profileName,
                                IProfileStore& profile);
