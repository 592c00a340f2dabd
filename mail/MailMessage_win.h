#pragma once
// What a failure mail takes from the system: the clock, a number unique in this process,
// random bits, and the system's own code page 932 table for a body that goes as UTF-8.
#include "mail/MailHeaders.h"

#include <string>

// The local time now, with its offset: the failure's time in the body.
CMailTime LocalMailTimeNow();

// The stamp of a mail written now: its Date, and an identifier made of the UTC clock in
// 100 ns steps, the next number of a process-wide count and 64 random bits. Safe to call
// from several threads at once.
CMailStamp MailStampNow();

// Code page 932 text as UTF-8 through MultiByteToWideChar(932); a byte that is no character
// becomes the system's substitute. False only when the system converts nothing. The
// Cp932ToUtf8 of the deliverables.
bool Utf8FromCp932(const std::string& cp932, std::string& utf8);
