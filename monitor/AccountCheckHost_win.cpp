#include "monitor/AccountCheckHost_win.h"

#include "mail/SendMail_win.h"
#include "mail/TrialSend.h"

CAccountCheckHost::CAccountCheckHost(CWorkerHost& worker, std::shared_ptr<IProfileStore> profile,
                                     CheckFunction check)
    : m_worker(worker), m_profile(std::move(profile)), m_check(std::move(check)) {}

CTrialSendResult CAccountCheckHost::CheckAccount(const CMailAccount& account) {
    return m_check ? m_check(account) : CheckAccountLogin(account, WinsockMailSeams(m_profile));
}
