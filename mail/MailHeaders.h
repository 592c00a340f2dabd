#pragma once
// The standard headers of the failure mail that say when it was written and which mail it
// is: "Date:" (RFC 5322, local time with its offset) and "Message-ID:", and the failure's
// local time as the body tells it. Portable: the clock, the random bits and the host name
// come in through the session's seams (CMailSeams; SendMail_win.h on Windows).
#include <cstdint>
#include <string>

// A local time as the clock shows it, with how far it is ahead of UTC.
struct CMailTime {
    int year = 1970, month = 1, day = 1;  // month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0;
    int utcOffsetMinutes = 0;  // +540 in Japan, -300 in New York in winter
};

// What makes one mail this mail: when it was written, and the parts of its identifier.
struct CMailStamp {
    CMailTime date;
    uint64_t idTime = 0;    // a fine clock (Windows: UTC in 100 ns steps)
    uint64_t idRandom = 0;  // 64 random bits, which keep apart mails of one clock step
    std::string localHost;  // the computer's host name, as the system gives it
};

// "Date: Thu, 24 Dec 2026 20:31:05 +0900": English day and month names whatever the
// locale, the day of the week worked out from the date. A field out of its range is
// brought to the nearest value in it, so the header always parses.
std::string MailDateHeader(const CMailTime& time);

// "2026/12/24 20:31:05": the local time of a failure as the mail's body tells it.
std::string FailureTimeText(const CMailTime& time);

// The right-hand side of the identifier: the computer's host name, kept to the characters of
// a dot-atom (RFC 5322 atext and single dots between them; a double-byte character goes
// whole, its trail byte may look like "|"). A name with nothing left (a
// Japanese computer name) or more than the 253 bytes of a DNS name gives the domain of the
// sender address treated the same way, and failing that "localhost".
std::string MessageIdHost(const std::string& localHost, const std::string& senderAddress);

// "Message-ID: <time.random@host>" in lowercase hexadecimal, the random part always 16
// digits.
std::string MessageIdHeader(const CMailStamp& stamp, const std::string& host);
