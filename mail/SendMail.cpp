#include "mail/SendMail.h"

#include "settings/ProfileKeys.h"

#include <utility>

namespace {

// The failure mail for `account`, stamped now: each account's mail is a mail of its own.
CSmtpMessage AccountMessage(const CMailAccount& account, std::string failureText,
                            const CFailureContext* context, const CMailSeams& seams) {
    return FailureMessage(account.sender, account.recipient,
                          FailureBodyLines(std::move(failureText), context), seams.stamp(),
                          seams.toUtf8);
}

}  // namespace

CSendMail::CSendMail(const IProfileStore& profile, CMailSeams seams)
    : m_profile(profile), m_seams(std::move(seams)) {}

int CSendMail::SendByAccount(int index, std::string failureText, const CFailureContext* context) {
    if (index < 0 || index >= kMailAccountCount) return -1;
    // The whole account is read once, at the session's start, so that the length rule is
    // decided before anything is sent and a value changed mid-session cannot slip past it.
    return SendAccount(ReadMailAccount(m_profile, index), std::move(failureText), context);
}

int CSendMail::SendAccount(CMailAccount account, std::string failureText,
                           const CFailureContext* context) {
    CPacedReplies replies(m_seams);
    const CSmtpMessage message = AccountMessage(account, std::move(failureText), context, m_seams);
    return RunSmtpSession(account, message, m_seams, replies).result;
}

CTrialSendResult CSendMail::TrialSend(CMailAccount account, std::string failureText) {
    return TrialSendSession(std::move(account), std::move(failureText), m_seams);
}

CTrialSendResult TrialSendSession(CMailAccount account, std::string failureText,
                                  const CMailSeams& seams) {
    CCheckedReplies replies(seams);
    const CSmtpMessage message = AccountMessage(account, std::move(failureText), nullptr, seams);
    const CSessionEnd end = RunSmtpSession(account, message, seams, replies);
    CTrialSendResult result;
    result.outcome = end.outcome;
    result.lastReply = replies.LastReply();
    result.authMethod = account.authMethod;
    result.plain = end.plain;
    result.atLogin = end.atLogin;
    return result;
}

void NotifyByMail(const IProfileStore& profile, std::string failureText,
                  const CFailureContext* context, const CMailSeams& seams) {
    CSendMail mail(profile, seams);
    for (int index = 0; index < kMailAccountCount; ++index) {
        const uint32_t mailCheck = profile.GetProfileInt(
            ProfileKeys::kMailSection, MailAccountKey(ProfileKeys::kMailCheck, index).c_str(), 0);
        if (mailCheck != 0) mail.SendByAccount(index, failureText, context);
    }
}
