#pragma once
// The failure mail: one SMTP session per enabled account (SmtpSession.h), paced by fixed
// pauses, replies read once each and not interpreted while it runs, but for a refusal of the
// login, which ends it before a credential follows; only once it ended do they tell whether
// the account's mail went (CAccountDelivery). The mail settings dialog's
// trial send runs the same session with its replies checked. Portable: the outside world comes in
// through CMailSeams, so the same source serves Tovrel.exe, Pellquin.dll (SendMail_win.h gives
// the Winsock seams) and the native tests.
#include "mail/SmtpSession.h"
#include "settings/MailAccount.h"
#include "settings/ProfileStore.h"

#include <string>
#include <vector>

// How one enabled account's mail went, as far as the replies its session read tell.
struct CAccountDelivery {
    int index = 0;  // 0, 1, 2
    bool delivered = false;
    // How the session ended; Refused when a server refused.
    SmtpOutcome outcome = SmtpOutcome::Accepted;
    // The refusing reply line when a server refused: no line end, control bytes dropped, at
    // most kMaxKeptReplyLine (200) bytes.
    std::string reply;
};

// What a trial send found out about one account.
struct CTrialSendResult {
    using Outcome = SmtpOutcome;
    Outcome outcome = Outcome::NotSent;
    std::string lastReply;  // last line of the last reply read, without its line end
    uint32_t authMethod = CMailAccount::kAuthPassword;  // how the account logged in
    bool plain = false;                                 // it logged in, or sent, over plain TCP
    bool atLogin = false;                               // it ended at the login
};

// The mail client. A plain class: it is never run as a thread, every session runs on the
// caller's thread and blocks it (at least 22 pauses of 300 ms when it runs to its end).
// One object may serve several sessions one after another; it holds no session state.
class CSendMail {
public:
    CSendMail(const IProfileStore& profile, CMailSeams seams);

    // The whole session for account `index` (0, 1, 2), settings read from section "Info".
    // 0 when it ran to its end or ended while authenticating (empty user name or password,
    // failed read there); -1 for any other failure, a refused setting or a bad index.
    // `context`, when given, adds the target line and the failure's time to the body.
    int SendByAccount(int index, std::string failureText, const CFailureContext* context = nullptr);
    // The same session with the values given rather than read from the profile.
    int SendAccount(CMailAccount account, std::string failureText,
                    const CFailureContext* context = nullptr);
    // The same mail with another first body line (a server back up, a gap): bodyPrefix +
    // text + ")" in place of "Server Stop(" + text + ")".
    int SendByAccountAs(int index, const std::string& bodyPrefix, std::string text,
                        const CFailureContext* context);
    // The same session, telling whether the server took the mail (PacedDelivery) rather than
    // the failure mail's result. With `readable`, the mail is that readable form instead
    // (ReadableMessage) and the other values are not used.
    CAccountDelivery DeliverByAccountAs(int index, const std::string& bodyPrefix, std::string text,
                                        const CFailureContext* context,
                                        const CReadableMail* readable = nullptr);
    // TrialSendSession through this object's seams.
    CTrialSendResult TrialSend(CMailAccount account, std::string failureText);

    // RFC 4648 Base64 with "=" padding and no line breaks; bytes taken as 0 to 255.
    static std::string EncodeBase64(const std::string& input) { return ::EncodeBase64(input); }

private:
    const IProfileStore& m_profile;
    CMailSeams m_seams;
};

// The failure mail's dialogue for the trial send, with the values as given: every reply read
// whole and checked, and a reply other than the expected one ends the session (with QUIT).
// No fixed pauses: the replies pace it. The message is the failure mail's, headers and all,
// with the text alone in its body; with `readable`, that readable form (ReadableMessage)
// instead. The monitor's mail never comes here.
CTrialSendResult TrialSendSession(CMailAccount account, std::string failureText,
                                  const CMailSeams& seams, const CReadableMail* readable = nullptr);

// What a checked session of an account logging in by `authMethod` found: how it ended and the
// last reply it read.
CTrialSendResult CheckedSessionResult(const CSessionEnd& end, const CCheckedReplies& replies,
                                      uint32_t authMethod);

// What a trial send or daily check of a Graph account found (GraphMail.h).
struct CGraphResult;
CTrialSendResult GraphTrialResult(const CGraphResult& graph);

// Whether a paced session of account `index` that ended as `end` delivered its mail, from
// what `evidence` holds of its replies. A 354 and a 250 after it are delivery, whatever came
// before or after. Without them, a session that ended before the message is not delivered,
// nor one where a server refused (Refused, with its line) or closed (NoAnswer) first; one
// that ran to its end otherwise is: no evidence of a failure is no failure, as the paced
// reads may lag behind the 354 and 250 and never see them.
CAccountDelivery PacedDelivery(int index, const CSessionEnd& end, const CReplyEvidence& evidence);

// A session for every account whose "MailCheck1".."MailCheck3" is not 0, in that order,
// through one CSendMail; a failed session does not stop the next. One entry for each of
// those accounts, in the same order, tells how its mail went. The worker, the manual check
// and Kestping.exe give a context; Pellquin.dll's callers give only their text (no context),
// which the body then holds alone.
std::vector<CAccountDelivery> NotifyByMail(const IProfileStore& profile, std::string failureText,
                                           const CFailureContext* context, const CMailSeams& seams);
// The same accounts and headers with the first body line bodyPrefix + text + ")":
// kRecoveryBodyPrefix for a server back up. The failure mail's bytes do not change.
// With `readable`, every account's mail is that readable form (ReadableMessage).
std::vector<CAccountDelivery> NotifyByMailAs(const IProfileStore& profile,
                                             const std::string& bodyPrefix, std::string text,
                                             const CFailureContext* context,
                                             const CMailSeams& seams,
                                             const CReadableMail* readable = nullptr);
