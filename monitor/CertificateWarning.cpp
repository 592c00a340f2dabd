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

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back (the
// well-known civil-date algorithms, with eras of 400 years).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

}  // namespace

uint32_t ReadCertWarnDays(const IProfileStore& profile) {
    using namespace ProfileKeys;
    return profile.GetProfileInt(kOptionsSection, kCertWarnDays, kDefaultCertWarnDays);
}

bool CertificateEndsWithin(UtcSeconds expiry, UtcSeconds now, uint32_t days) {
    if (days == 0) return false;
    // In 64 bits: the largest count of days a profile can hold does not overflow.
    return expiry - now <= static_cast<int64_t>(days) * kSecondsPerDay;
}

std::string DateText(const LocalTime& when) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", when.year, when.month, when.day);
    return text;
}

LocalTime UtcCalendarTime(UtcSeconds moment) {
    int64_t days = moment / kSecondsPerDay;
    int64_t rest = moment % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    LocalTime when{};
    CivilFromDays(days, when.year, when.month, when.day);
    when.hour = static_cast<int>(rest / 3600);
    when.minute = static_cast<int>(rest / 60 % 60);
    when.second = static_cast<int>(rest % 60);
    return when;
}

UtcSeconds UtcSecondsOf(const LocalTime& calendar) {
    return DaysFromCivil(calendar.year, calendar.month, calendar.day) * kSecondsPerDay +
           calendar.hour * 3600 + calendar.minute * 60 + calendar.second;
}

bool CCertificateWarnings::Load(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> warnedOn;
    for (const std::string& line : lines) {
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
    std::string& warned = m_warnedOn[line];
    if (warned == today) return false;
    warned = today;
    return true;
}

std::vector<std::string> CCertificateWarnings::Lines(const std::string& today) const {
    std::vector<std::string> lines;
    for (const auto& entry : m_warnedOn)
        if (entry.second == today) lines.push_back(today + " " + entry.first);
    return lines;
}
