#pragma once
// What the daily account check needs of the program: the writable profile, the clock, the
// mail path, the login of one account, the notifier, the log switch and the stop channel, all
// but the login taken from the worker's host.
#include "monitor/DailyAccountCheck.h"
#include "monitor/WorkerHost_win.h"

#include <functional>
#include <memory>

class CAccountCheckHost final : public IAccountCheckHost {
public:
    // The login of one account; empty: CheckAccountLogin over Winsock with the profile's
    // sign-ins.
    using CheckFunction = std::function<CTrialSendResult(const CMailAccount&)>;
    CAccountCheckHost(CWorkerHost& worker, std::shared_ptr<IProfileStore> profile,
                      CheckFunction check);

    IProfileStore& Profile() override { return *m_profile; }
    CMailTime LocalTimeNow() override { return m_worker.LocalTimeNow(); }
    CMailPathLock& MailPath() override { return m_worker.MailPath(); }
    CTrialSendResult CheckAccount(const CMailAccount& account) override;
    CNotifier& Notifier() override { return m_worker.Notifier(); }
    bool LogSwitch() override { return m_worker.LogSwitch(); }
    bool Stopping() const override { return m_worker.Stopping(); }

private:
    CWorkerHost& m_worker;
    const std::shared_ptr<IProfileStore> m_profile;
    const CheckFunction m_check;
};
