/*
 * Composes the failure mail and runs it through an SMTP session in one of two ways. The paced way
 * reduces the session to its int result, while the trial send checks replies and keeps the
 * outcome, the last reply and the login details. Both build their message through AccountMessage,
 * so their headers are formed alike. NotifyByMailAs goes through the accounts in index order, one
 * session ending before the next begins.
 */
#include "mail/SendMail.h"

#include "settings/ProfileKeys.h"

#include <utility>

namespace {

// The mail for `account`, stamped now: each account's mail is a mail of its own.
CSmtpMessage AccountMessage(const CMailAccount& account, const std::string& bodyPrefix,
                            std::string text, const CFailureContext* context,
                            const CMailSeams& seams) {
    // The stamp is the time of writing; the time of the failure itself comes from the context and
    // stands in the body.
    return FailureMessage(account.sender, account.recipient,
                          FailureBodyLines(bodyPrefix, std::move(text), context), seams.stamp(),
                          seams.toUtf8);
}

// The replies object is made afresh for each session, so nothing read for one account reaches the
// next.
int SendPaced(const CMailAccount& account, const CSmtpMessage& message, const CMailSeams& seams) {
    CPacedReplies replies(seams);
    return RunSmtpSession(account, message, seams, replies).result;
}

}  // namespace

CSendMail::CSendMail(const IProfileStore& profile, CMailSeams seams)
    : m_profile(profile), m_seams(std::move(seams)) {}

int CSendMail::SendByAccount(int index, std::string failureText, const CFailureContext* context) {
    // Refused before the profile is read or a connection opened: with accounts 0 to 2, index 3
    // gives -1 here.
    if (index < 0 || index >= kMailAccountCount) return -1;
    // The whole account is read once, at the session's start, so that the length rule is
    // decided before anything is sent and a value changed mid-session cannot slip past it.
    return SendAccount(ReadMailAccount(m_profile, index), std::move(failureText), context);
}

int CSendMail::SendAccount(CMailAccount account, std::string failureText,
                           const CFailureContext* context) {
    return SendPaced(
        account,
        AccountMessage(account, kFailureBodyPrefix, std::move(failureText), context, m_seams),
        m_seams);
}

int CSendMail::SendByAccountAs(int index, const std::string& bodyPrefix, std::string text,
                               const CFailureContext* context) {
    if (index < 0 || index >= kMailAccountCount) return -1;
    // Reads the account here rather than going through SendAccount, which is bound to
    // kFailureBodyPrefix.
    const CMailAccount account = ReadMailAccount(m_profile, index);
    return SendPaced(
        account, AccountMessage(account, bodyPrefix, std::move(text), context, m_seams), m_seams);
}

CTrialSendResult CSendMail::TrialSend(CMailAccount account, std::string failureText) {
    return TrialSendSession(std::move(account), std::move(failureText), m_seams);
}

CTrialSendResult TrialSendSession(CMailAccount account, std::string failureText,
                                  const CMailSeams& seams) {
    CCheckedReplies replies(seams);
    const CSmtpMessage message =
        AccountMessage(account, kFailureBodyPrefix, std::move(failureText), nullptr, seams);
    const CSessionEnd end = RunSmtpSession(account, message, seams, replies);
    return CheckedSessionResult(end, replies, account.authMethod);
}

// The result holds its own copies, so it may outlive the session's replies object, which
// TrialSendSession destroys on return.
CTrialSendResult CheckedSessionResult(const CSessionEnd& end, const CCheckedReplies& replies,
                                      uint32_t authMethod) {
    CTrialSendResult result;
    result.outcome = end.outcome;
    result.lastReply = replies.LastReply();
    result.authMethod = authMethod;
    result.plain = end.plain;
    result.atLogin = end.atLogin;
    return result;
}

void NotifyByMail(const IProfileStore& profile, std::string failureText,
                  const CFailureContext* context, const CMailSeams& seams) {
    NotifyByMailAs(profile, kFailureBodyPrefix, std::move(failureText), context, seams);
}

void NotifyByMailAs(const IProfileStore& profile, const std::string& bodyPrefix, std::string text,
                    const CFailureContext* context, const CMailSeams& seams) {
    // CSendMail keeps a reference to the profile but its own copy of the seams; as a local it
    // cannot outlive the profile.
    CSendMail mail(profile, seams);
    for (int index = 0; index < kMailAccountCount; ++index) {
        // The default 0 leaves an account without this key switched off. The key is read when the
        // account's turn comes, after the earlier sessions have ended.
        const uint32_t mailCheck = profile.GetProfileInt(
            ProfileKeys::kMailSection, MailAccountKey(ProfileKeys::kMailCheck, index).c_str(), 0);
        // The text is copied, not moved, because the next enabled account needs it as well.
        if (mailCheck != 0) mail.SendByAccountAs(index, bodyPrefix, text, context);
    }
}
