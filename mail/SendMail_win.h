#pragma once
// The failure mail as the deliverables use it: Winsock connections, real 300 ms pauses,
// replies written to the process's standard output (nothing shows in a windowed program;
// a console program that loads Pellquin.dll sees them), the system's clock, random bits and
// host name for each mail's Date and Message-ID, and the system's code page 932 table.
#include "auth/StoredSignInTokens_win.h"
#include "mail/SendMail.h"
#include "mail/WinsockConnection_win.h"

#include <memory>
#include <vector>

class IProfileStore;
struct CLocalClockReading;

// `replyWaitMilliseconds` bounds every read of a reply. Without a profile nobody is signed in.
CMailSeams WinsockMailSeams(unsigned replyWaitMilliseconds = kSmtpReplyWaitMilliseconds);
// The same, with the sign-ins stored in `profile`: an account that signs in takes its stored
// access token, refreshed before the session when it is due (and the renewal stored).
CMailSeams WinsockMailSeams(std::shared_ptr<IProfileStore> profile,
                            unsigned replyWaitMilliseconds = kSmtpReplyWaitMilliseconds);

// Writes `text` as it is to the standard output handle of the process, if it has one. Taken
// afresh at every write, so a test can point STD_OUTPUT_HANDLE elsewhere to capture replies.
void WriteStandardOutput(const std::string& text);

// Mails `failureText` through every enabled account of `profile` (the application object),
// with the target line and the failure's time when `context` gives them; how each account's
// mail went, in account order. Writable: a refreshed sign-in is stored back.
std::vector<CAccountDelivery> NotifyByMail(IProfileStore& profile, std::string failureText,
                                           const CFailureContext* context = nullptr);
// The same accounts, sign-ins and profile with another first body line (kRecoveryBodyPrefix
// for a server back up, kCertificateBodyPrefix for a certificate that ends soon, a gap).
// With `readable`, the mail is that readable form (the option "ReadableMail").
std::vector<CAccountDelivery> NotifyByMailAs(IProfileStore& profile, const std::string& bodyPrefix,
                                             std::string text, const CFailureContext* context,
                                             const CReadableMail* readable = nullptr);

// The local time now, with its offset: a failure's time for CFailureContext; and a reading of
// the local clock in that form.
CMailTime LocalMailTimeNow();
CMailTime MailTimeOf(const CLocalClockReading& clock);

// The stamp of a mail written now: its Date, and an identifier made of the UTC clock in
// 100 ns steps, 64 random bits and the computer's DNS host name. Safe to call from several
// threads at once.
CMailStamp MailStampNow();

// Code page 932 text as UTF-8 through MultiByteToWideChar(932); a byte that is no character
// becomes the system's substitute. False only when the system converts nothing.
bool Utf8FromCp932(const std::string& cp932, std::string& utf8);
