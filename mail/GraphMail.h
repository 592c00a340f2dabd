#pragma once
// Mail through Microsoft Graph (login method 4, kAuthGraph): the account signs in at Microsoft
// as the SMTP sign-in does (Graph's scope), and its message, the very MIME text that an SMTP
// session would send between DATA and ".", goes base64-encoded as the body of one
//   POST <GraphSendUrlN, default https://graph.microsoft.com/v1.0/me/sendMail>
//   Authorization: Bearer <token>      Content-Type: text/plain
// which Graph answers 202 when it took the mail. The daily check asks GET <origin>/v1.0/me
// with the same token (200: the sign-in works and the mailbox's user is known) and sends
// nothing. Microsoft 365 tenants have SMTP AUTH off by default; Graph needs no such switch.
//
// Portable: the request goes out through CMailSeams::webRequest (one bounded HTTPS exchange,
// no redirect followed; platform/WebRequest_win.h on Windows), so the request's building and
// the reading of every answer are tested natively.
#include "mail/GraphRequest.h"
#include "mail/SmtpMessage.h"
#include "mail/SmtpSession.h"
#include "settings/MailAccount.h"

#include <string>

// Whether `url` may be posted to: https://host[:port]/path as ParseWebUrl takes it (at most
// kMaxWebUrlBytes, printable ASCII with no blank).
bool GraphUrlUsable(const std::string& url);
// The account's sendMail address: as stored, or Graph's own when empty.
std::string GraphSendUrlOf(const CMailAccount& account);
// The address of the daily check: the send address's origin (scheme, host, port) and
// "/v1.0/me"; empty when the send address is not usable.
std::string GraphMeUrl(const std::string& sendUrl);

// The message as one MIME text: every line with CR LF, as an SMTP session sends it but
// without its dot-stuffing (that belongs to SMTP's DATA, not to the message).
std::string MimeText(const CSmtpMessage& message);
// The sendMail request for `message` with `token`; the daily check's GET /me.
CGraphRequest BuildGraphSendRequest(const std::string& url, const std::string& token,
                                    const CSmtpMessage& message);
CGraphRequest BuildGraphMeRequest(const std::string& url, const std::string& token);

// How a Graph exchange ended, in the session's outcomes (the trial send's and the delivery
// failure's words): Accepted for the status wanted; Refused with `reply` "HTTP <status>" and
// Graph's error code and message when its body carries them; the failures of the way as the
// SMTP session's (NoConnection, NoAnswer, Untrusted), a redirect or an answer too large as
// Refused and one broken off as NoAnswer, each with a reply that says which.
struct CGraphResult {
    SmtpOutcome outcome = SmtpOutcome::NotSent;
    std::string reply;     // printable ASCII, at most kMaxKeptReplyLine bytes
    bool atLogin = false;  // Graph refused the token (401) or the rights (403)
};
CGraphResult GraphResultOf(const CGraphAnswer& answer, int wantedStatus);

// Sends `message` as account `account` (method 4) through `seams`: the address and the
// sender checked first, the token taken from the seams' source, one exchange. Nothing is sent
// when the address is not usable (NotSent), the sender is not sendable (BadSender) or the
// sign-in gives no token (SignInNeeded).
CGraphResult SendThroughGraph(const CMailAccount& account, const CSmtpMessage& message,
                              const CMailSeams& seams);
// The daily check of a Graph account: GET /me with its token, 200 wanted. Sends no mail.
CGraphResult CheckGraphAccount(const CMailAccount& account, const CMailSeams& seams);
