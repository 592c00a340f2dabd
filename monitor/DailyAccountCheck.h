#pragma once
// The daily account check: when "DailyAccountCheck" is 1, once a day each enabled account
// logs in and ends with QUIT, sending nothing, so that a mail path that stopped working (a
// changed password, a relay that no longer takes the program) is known before a server fails.
// Each account is checked at most once per local day: its last day is kept in the profile
// ("AccountCheckDay1".."AccountCheckDay3", yyyymmdd), so a restart does not check again. A
// check never runs while a failure mail is being sent (CMailPathLock). Runs on the monitoring
// side, apart from the worker's passes; portable behind IAccountCheckHost.
#include "mail/MailPathLock.h"
#include "mail/SendMail.h"
#include "notify/Notifier.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IProfileStore;

class IAccountCheckHost {
public:
    virtual ~IAccountCheckHost() = default;
    // The program's profile: the accounts, the switch and each account's last day.
    virtual IProfileStore& Profile() = 0;
    virtual CMailTime LocalTimeNow() = 0;
    virtual CMailPathLock& MailPath() = 0;
    // The login of one account (CheckAccountLogin through the program's seams).
    virtual CTrialSendResult CheckAccount(const CMailAccount& account) = 0;
    // Where the accounts that failed are told (the box, and with the log switch the log).
    virtual CNotifier& Notifier() = 0;
    virtual bool LogSwitch() = 0;
    virtual bool Stopping() const = 0;
};

// The day of `time` as stored: yyyymmdd.
uint32_t AccountCheckDay(const CMailTime& time);

// Checks every enabled account whose day has not been checked yet, if the switch is on.
// An account whose check cannot run now (a failure mail holds the path) is left for the next
// call. The accounts that failed are shown in one box and, with the log switch on, each
// written to the day's log as a failure. Returns how many accounts were checked.
int RunDueAccountChecks(IAccountCheckHost& host);
