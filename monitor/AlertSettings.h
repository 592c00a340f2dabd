#pragma once
// The alert rules' settings (notify/AlertRules.h) as the profile holds them, section "Options".
#include "notify/AlertRules.h"

class IProfileStore;

// The rules from the profile, read anew at every pass; the parents come from Parents.txt.
CAlertSettings ReadAlertSettings(const IProfileStore& profile);
// The stored "Maintenance" text as read, with what could not be read.
CMaintenanceRead ReadStoredMaintenance(const IProfileStore& profile);
