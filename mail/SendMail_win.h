#pragma once
// The failure mail as the deliverables use it: Winsock connections, real 300 ms pauses, and
// replies written to the process's standard output (nothing shows in a windowed program;
// a console program that loads Pellquin.dll sees them).
#include "mail/SendMail.h"
#include "mail/WinsockConnection_win.h"

// `replyWaitMilliseconds` bounds every read of a reply.
CMailSeams WinsockMailSeams(unsigned replyWaitMilliseconds = kSmtpReplyWaitMilliseconds);

// Writes `text` as it is to the standard output handle of the process, if it has one. Taken
// afresh at every write, so a test can point STD_OUTPUT_HANDLE elsewhere to capture replies.
void WriteStandardOutput(const std::string& text);

// Mails `failureText` through every enabled account of `profile` (the application object).
void NotifyByMail(const IProfileStore& profile, std::string failureText);
// The same with another body line prefix (kRecoveryBodyPrefix for a server back up).
void NotifyByMailAs(const IProfileStore& profile, const std::string& bodyPrefix, std::string text);
