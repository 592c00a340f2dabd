/*
 * Builds one mail per account and sends it either through Graph or over an SMTP session. The
 * monitoring calls end in SendPaced, which runs SMTP with paced replies; the trial send uses
 * checked replies instead and returns what it found. Both share AccountMessage, so they send the
 * same kind of message. For SMTP, PacedDelivery judges after the session whether the mail went,
 * and NotifyByMailAs collects those verdicts for the enabled accounts. The outside world is
 * reached through CMailSeams.
 */
#include "mail/SendMail.h"

#include "mail/GraphMail.h"
#include "settings/ProfileKeys.h"

#include <utility>

namespace {

// The mail for `account`, stamped now: each account's mail is a mail of its own.
CSmtpMessage AccountMessage(const CMailAccount& account, const std::string& bodyPrefix,
                            std::string text, const CFailureContext* context,
                            const CMailSeams& seams, const CReadableMail* readable = nullptr) {
    // The readable form takes precedence: bodyPrefix, text and context are then ignored, though
    // callers still pass them.
    if (readable != nullptr)
        return ReadableMessage(account.sender, account.recipient, *readable, seams.stamp(),
                               seams.toUtf8);
    return FailureMessage(account.sender, account.recipient,
                          FailureBodyLines(bodyPrefix, std::move(text), context), seams.stamp(),
                          seams.toUtf8);
}

// How a Graph account's mail went: Graph's answer says it plainly.
CAccountDelivery GraphDelivery(int index, const CGraphResult& result) {
    CAccountDelivery delivery;
    delivery.index = index;
    delivery.delivered = result.outcome == SmtpOutcome::Accepted;
    delivery.outcome = result.outcome;
    // The reply is kept only for a failure, so a delivered mail carries an empty one.
    if (!delivery.delivered) delivery.reply = result.reply;
    return delivery;
}

// The paced session; with `delivery`, also what its replies tell of the mail of account
// `index`.
int SendPaced(const CMailAccount& account, const CSmtpMessage& message, const CMailSeams& seams,
              int index = 0, CAccountDelivery* delivery = nullptr) {
    if (account.authMethod == CMailAccount::kAuthGraph) {
        // No SMTP: the same message to Graph's sendMail, its answer read whole.
        const CGraphResult result = SendThroughGraph(account, message, seams);
        if (delivery != nullptr) *delivery = GraphDelivery(index, result);
        // Every Graph outcome but Accepted becomes -1, a failed login included; the SMTP branch
        // below returns the session's own result, which can be 0 when it ended while
        // authenticating.
        return result.outcome == SmtpOutcome::Accepted ? 0 : -1;
    }
    CPacedReplies replies(seams);
    const CSessionEnd end = RunSmtpSession(account, message, seams, replies);
    // The evidence is complete only once the session has returned, so the verdict is formed here
    // and not while replies arrive.
    if (delivery != nullptr) *delivery = PacedDelivery(index, end, replies.Evidence());
    return end.result;
}

}  // namespace

CSendMail::CSendMail(const IProfileStore& profile, CMailSeams seams)
    : m_profile(profile), m_seams(std::move(seams)) {}

int CSendMail::SendByAccount(int index, std::string failureText, const CFailureContext* context) {
    // Checked before the profile is read, so a bad index builds no key and opens no connection.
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
    const CMailAccount account = ReadMailAccount(m_profile, index);
    return SendPaced(
        account, AccountMessage(account, bodyPrefix, std::move(text), context, m_seams), m_seams);
}

CAccountDelivery CSendMail::DeliverByAccountAs(int index, const std::string& bodyPrefix,
                                               std::string text, const CFailureContext* context,
                                               const CReadableMail* readable) {
    CAccountDelivery delivery;
    delivery.index = index;
    // The struct starts out as Accepted, so a bad index must set NotSent itself or it would return
    // an undelivered mail with an accepting outcome.
    delivery.outcome = SmtpOutcome::NotSent;
    if (index < 0 || index >= kMailAccountCount) return delivery;
    const CMailAccount account = ReadMailAccount(m_profile, index);
    // The int result is dropped on purpose: SendPaced fills delivery on both its branches, and
    // that says more than 0 or -1.
    SendPaced(account,
              AccountMessage(account, bodyPrefix, std::move(text), context, m_seams, readable),
              m_seams, index, &delivery);
    return delivery;
}

CTrialSendResult CSendMail::TrialSend(CMailAccount account, std::string failureText) {
    return TrialSendSession(std::move(account), std::move(failureText), m_seams);
}

CTrialSendResult TrialSendSession(CMailAccount account, std::string failureText,
                                  const CMailSeams& seams, const CReadableMail* readable) {
    // The null context leaves the target line and failure time out of the body.
    const CSmtpMessage message = AccountMessage(account, kFailureBodyPrefix, std::move(failureText),
                                                nullptr, seams, readable);
    if (account.authMethod == CMailAccount::kAuthGraph)
        return GraphTrialResult(SendThroughGraph(account, message, seams));
    // The replies object outlives the session because its last reply is read afterwards for the
    // result.
    CCheckedReplies replies(seams);
    const CSessionEnd end = RunSmtpSession(account, message, seams, replies);
    return CheckedSessionResult(end, replies, account.authMethod);
}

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

CTrialSendResult GraphTrialResult(const CGraphResult& graph) {
    CTrialSendResult result;
    result.outcome = graph.outcome;
    result.lastReply = graph.reply;
    result.authMethod = CMailAccount::kAuthGraph;
    result.atLogin = graph.atLogin;
    return result;  // never plain: Graph is HTTPS or nothing
}

CAccountDelivery PacedDelivery(int index, const CSessionEnd& end, const CReplyEvidence& evidence) {
    CAccountDelivery delivery;
    delivery.index = index;
    // Accepted from a paced session means only that it ran through; a server that closed first
    // makes that worthless as a sign of delivery.
    const bool ranToItsEnd = end.outcome == SmtpOutcome::Accepted && !evidence.ClosedFirst();
    // Order matters: evidence that the mail was taken outranks a refusal or a close. With end
    // Accepted, nothing taken, no refusal and no close, the mail still counts as delivered; add a
    // refusal and the next branch reports Refused with its line; add only a close and it becomes
    // NoAnswer.
    if (evidence.Taken() || (ranToItsEnd && !evidence.Refused())) {
        delivery.delivered = true;
        delivery.outcome = SmtpOutcome::Accepted;
    } else if (evidence.Refused()) {
        delivery.outcome = SmtpOutcome::Refused;
        delivery.reply = evidence.RefusingLine();
    } else if (end.outcome == SmtpOutcome::Accepted) {
        // It ran on, but the server had closed: nobody was there to take the mail.
        delivery.outcome = SmtpOutcome::NoAnswer;
    } else {
        delivery.outcome = end.outcome;
        // A refusal the session saw in a reply of another form (a STARTTLS or token answer
        // that is not the one wanted): its last line is what there is to show.
        if (end.outcome == SmtpOutcome::Refused) delivery.reply = evidence.LastLine();
    }
    return delivery;
}

std::vector<CAccountDelivery> NotifyByMail(const IProfileStore& profile, std::string failureText,
                                           const CFailureContext* context,
                                           const CMailSeams& seams) {
    // Leaves readable at its null default, so this entry point sends the plain failure text.
    return NotifyByMailAs(profile, kFailureBodyPrefix, std::move(failureText), context, seams);
}

std::vector<CAccountDelivery> NotifyByMailAs(const IProfileStore& profile,
                                             const std::string& bodyPrefix, std::string text,
                                             const CFailureContext* context,
                                             const CMailSeams& seams,
                                             const CReadableMail* readable) {
    // One object serves all accounts in turn; it keeps its own copy of the seams but only a
    // reference to the profile, which must therefore outlive the loop.
    CSendMail mail(profile, seams);
    std::vector<CAccountDelivery> deliveries;
    for (int index = 0; index < kMailAccountCount; ++index) {
        // A missing key reads as 0, so an account is skipped until its check is switched on.
        const uint32_t mailCheck = profile.GetProfileInt(
            ProfileKeys::kMailSection, MailAccountKey(ProfileKeys::kMailCheck, index).c_str(), 0);
        // Skipped accounts leave no entry: with accounts 0 and 2 enabled the result has two
        // entries, and the second has index 2. Callers should go by index, not position. The text
        // is copied for each account, not moved, because the next one needs it too.
        if (mailCheck != 0)
            deliveries.push_back(
                mail.DeliverByAccountAs(index, bodyPrefix, text, context, readable));
    }
    return deliveries;
}
