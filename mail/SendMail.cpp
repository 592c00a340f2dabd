#include "mail/SendMail.h"

#include "settings/ProfileKeys.h"

#include <utility>

CSendMail::CSendMail(const IProfileStore& profile, CMailSeams seams)
    : m_profile(profile), m_seams(std::move(seams)) {}

int CSendMail::SendByAccount(int index, std::string failureText) {
    if (index < 0 || index >= kMailAccountCount) return -1;
    // The whole account is read once, at the session's start, so that the length rule is
    // decided before anything is sent and a value changed mid-session cannot slip past it.
    return SendAccount(ReadMailAccount(m_profile, index), std::move(failureText));
}

int CSendMail::SendAccount(CMailAccount account, std::string failureText) {
    CPacedReplies replies(m_seams);
    const CSmtpMessage message =
        FailureMessage(account.sender, account.recipient, std::move(failureText));
    return RunSmtpSession(account, message, m_seams, replies).result;
}

int CSendMail::SendByAccount(int index, const std::string& bodyPrefix, std::string text) {
    if (index < 0 || index >= kMailAccountCount) return -1;
    const CMailAccount account = ReadMailAccount(m_profile, index);
    CPacedReplies replies(m_seams);
    const CSmtpMessage message =
        NoticeMessage(account.sender, account.recipient, bodyPrefix, std::move(text));
    return RunSmtpSession(account, message, m_seams, replies).result;
}

CTrialSendResult CSendMail::TrialSend(CMailAccount account, std::string failureText) {
    return TrialSendSession(std::move(account), std::move(failureText), m_seams);
}

CTrialSendResult TrialSendSession(CMailAccount account, std::string failureText,
                                  const CMailSeams& seams) {
    CCheckedReplies replies(seams);
    const CSmtpMessage message =
        FailureMessage(account.sender, account.recipient, std::move(failureText));
    const CSessionEnd end = RunSmtpSession(account, message, seams, replies);
    return {end.outcome, replies.LastReply()};
}

void NotifyByMail(const IProfileStore& profile, std::string failureText, const CMailSeams& seams) {
    CSendMail mail(profile, seams);
    for (int index = 0; index < kMailAccountCount; ++index) {
        const uint32_t mailCheck = profile.GetProfileInt(
            ProfileKeys::kMailSection, MailAccountKey(ProfileKeys::kMailCheck, index).c_str(), 0);
        if (mailCheck != 0) mail.SendByAccount(index, failureText);
    }
}

void NotifyByMailAs(const IProfileStore& profile, const std::string& bodyPrefix, std::string text,
                    const CMailSeams& seams) {
    CSendMail mail(profile, seams);
    for (int index = 0; index < kMailAccountCount; ++index) {
        const uint32_t mailCheck = profile.GetProfileInt(
            ProfileKeys::kMailSection, MailAccountKey(ProfileKeys::kMailCheck, index).c_str(), 0);
        if (mailCheck != 0) mail.SendByAccount(index, bodyPrefix, text);
    }
}
