#pragma once
// The warning for an HTTPS target whose certificate ends soon. Opt-in ("Options"
// "CertWarnDays", 0 = off): one mail, one box and, with the log switch on, a "[期限]" line,
// at most once a day per target. Which targets were warned on today is kept in a small state
// file in the data folder, so that a restart on the same day does not warn again.
//
// A certificate that has already ended, or that is not trusted, is no part of this: WinINet
// rejects it, and the target does not answer.
#include "monitor/HttpProbe.h"
#include "notify/ResultLog.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IProfileStore;

constexpr int64_t kSecondsPerDay = 86400;

// "Options" "CertWarnDays" (default 0).
uint32_t ReadCertWarnDays(const IProfileStore& profile);

// Whether a certificate ending at `expiry` is to be warned of at `now`: `days` is not 0 and
// the end is at most that many days away (or already past, by this clock).
bool CertificateEndsWithin(UtcSeconds expiry, UtcSeconds now, uint32_t days);

// "YYYY/MM/DD".
std::string DateText(const LocalTime& when);

// UtcCalendarTime and UtcSecondsOf (notify/ResultLog.h) turn a moment into its calendar time
// and back (no time zone: the host gives local time).

// The state file's name in the data folder.
extern const char kCertificateStateFile[];  // "CertWarn.txt"

// The state file: one line per target warned on, "YYYY/MM/DD" + " " + the target line as
// read. Only the latest day counts, so the file holds no more than today's targets.
class CCertificateWarnings {
public:
    // From the file's lines. A file with any line not of that form is not trusted: nothing of
    // it is kept, and the next write replaces it. False for such a file.
    bool Load(const std::vector<std::string>& lines);

    // True, and noted, when `line` was not warned on `today` yet ("YYYY/MM/DD").
    bool Claim(const std::string& line, const std::string& today);

    // The file's lines: the targets warned on `today`, in the order of their lines.
    std::vector<std::string> Lines(const std::string& today) const;

private:
    std::map<std::string, std::string> m_warnedOn;  // target line -> date
};
