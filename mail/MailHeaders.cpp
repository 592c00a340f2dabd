#include "mail/MailHeaders.h"

#include "text/Cp932.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kMaxOffsetMinutes = 99 * 60 + 59;  // "+9959", the most four digits can say

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Every field within its range; the year within the four digits of the header.
CMailTime InRange(CMailTime time) {
    time.year = std::clamp(time.year, 1, 9999);
    time.month = std::clamp(time.month, 1, 12);
    time.day = std::clamp(time.day, 1, DaysInMonth(time.year, time.month));
    time.hour = std::clamp(time.hour, 0, 23);
    time.minute = std::clamp(time.minute, 0, 59);
    time.second = std::clamp(time.second, 0, 60);  // a leap second is a valid second
    time.utcOffsetMinutes =
        std::clamp(time.utcOffsetMinutes, -kMaxOffsetMinutes, kMaxOffsetMinutes);
    return time;
}

// 0 for Sunday, in the proleptic Gregorian calendar (Sakamoto's rule).
int DayOfWeek(int year, int month, int day) {
    static const int kMonthShift[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + kMonthShift[month - 1] + day) % 7;
}

// RFC 5322 atext: what a dot-atom may hold besides its dots.
bool IsAtext(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || (byte != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", byte));
}

// The dot-atom left of `text` after dropping every other character, double-byte ones whole:
// atoms joined by single dots, none at either end.
std::string DotAtom(const std::string& text) {
    std::string atom;
    for (size_t pos = 0; pos < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (IsCp932LeadByte(byte)) {
            pos += 2;
            continue;
        }
        ++pos;
        if (IsAtext(byte)) {
            atom += static_cast<char>(byte);
        } else if (byte == '.' && !atom.empty() && atom.back() != '.') {
            atom += '.';
        }
    }
    if (!atom.empty() && atom.back() == '.') atom.pop_back();
    return atom;
}

// Not empty, and no longer than a DNS name may be, which keeps the header line well within
// what the session sends.
bool IsUsableHost(const std::string& host) { return !host.empty() && host.size() <= 253; }

}  // namespace

std::string MailDateHeader(const CMailTime& given) {
    const CMailTime time = InRange(given);
    const int offset = time.utcOffsetMinutes < 0 ? -time.utcOffsetMinutes : time.utcOffsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "Date: %s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                  kDayNames[DayOfWeek(time.year, time.month, time.day)], time.day,
                  kMonthNames[time.month - 1], time.year, time.hour, time.minute, time.second,
                  time.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

std::string FailureTimeText(const CMailTime& given) {
    const CMailTime time = InRange(given);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second);
    return text;
}

std::string MessageIdHost(const std::string& localHost, const std::string& senderAddress) {
    std::string host = DotAtom(localHost);
    if (!IsUsableHost(host)) {
        const size_t at = senderAddress.rfind('@');
        host = at == std::string::npos ? std::string() : DotAtom(senderAddress.substr(at + 1));
    }
    return IsUsableHost(host) ? host : "localhost";
}

std::string MessageIdHeader(const CMailStamp& stamp, const std::string& host) {
    char id[64];
    std::snprintf(id, sizeof id, "%" PRIx64 ".%016" PRIx64, stamp.idTime, stamp.idRandom);
    return "Message-ID: <" + std::string(id) + "@" + host + ">";
}
