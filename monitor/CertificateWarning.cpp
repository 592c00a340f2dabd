#include "monitor/CertificateWarning.h"

#include "monitor/TargetLine.h"
#include "settings/ProfileKeys.h"
#include "settings/ProfileStore.h"

#include <cstdio>

const char kCertificateStateFile[] = "CertWarn.txt";

namespace {

constexpr size_t kDateLength = 10;  // "YYYY/MM/DD"

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDateText(const std::string& text) {
    if (text.size() != kDateLength) return false;
    for (size_t i = 0; i < kDateLength; ++i) {
        const bool slash = i == 4 || i == 7;
        if (slash ? text[i] != '/' : !IsDigit(text[i])) return false;
    }
    return true;
}

}  // namespace

uint32_t ReadCertWarnDays(const IProfileStore& profile) {
    using namespace ProfileKeys;
    return profile.GetProfileInt(kOptionsSection, kCertWarnDays, kDefaultCertWarnDays);
}

bool CertificateEndsWithin(UtcSeconds expiry, UtcSeconds now, uint32_t days) {
    // Without this test a certificate already past its end would still be reported with the
    // warning switched off, since its difference is not above 0.
    if (days == 0) return false;
    // In 64 bits: the largest count of days a profile can hold does not overflow.
    return expiry - now <= static_cast<int64_t>(days) * kSecondsPerDay;
}

std::string DateText(const LocalTime& when) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", when.year, when.month, when.day);
    return text;
}

bool CCertificateWarnings::Load(const std::vector<std::string>& lines) {
    // Filled aside and moved in only after the last line has passed, so a bad line leaves the
    // present record as it was.
    std::map<std::string, std::string> warnedOn;
    for (const std::string& line : lines) {
        // The shortest line is 12 characters: the date, the blank and one character of the target
        // line.
        if (line.size() < kDateLength + 2 || line[kDateLength] != ' ') return false;
        const std::string date = line.substr(0, kDateLength);
        if (!IsDateText(date)) return false;
        std::string& known = warnedOn[line.substr(kDateLength + 1)];
        if (known < date) known = date;  // dates in this form sort as they follow each other
    }
    m_warnedOn = std::move(warnedOn);
    return true;
}

bool CCertificateWarnings::Claim(const std::string& line, const std::string& today) {
    // A line not seen before is inserted with an empty date, which differs from today's, so its
    // first claim succeeds.
    std::string& warned = m_warnedOn[line];
    if (warned == today) return false;
    warned = today;
    return true;
}

std::vector<std::string> CCertificateWarnings::Lines(const std::string& today) const {
    std::vector<std::string> lines;
    // Entries of other days stay in the map and are only left out of the result.
    for (const auto& entry : m_warnedOn)
        if (entry.second == today) lines.push_back(today + " " + entry.first);
    return lines;
}
