#include "platform/LocalClock_win.h"

#include <windows.h>

namespace {

uint64_t TicksOf(const FILETIME& time) {
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

}  // namespace

CLocalClockReading ReadLocalClock() {
    FILETIME utcFile{};
    ::GetSystemTimeAsFileTime(&utcFile);
    return LocalClockAt(TicksOf(utcFile));
}

CLocalClockReading LocalClockAt(uint64_t utcTicks) {
    FILETIME utcFile{};
    utcFile.dwLowDateTime = static_cast<DWORD>(utcTicks);
    utcFile.dwHighDateTime = static_cast<DWORD>(utcTicks >> 32);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FILETIME localFile{};
    ::FileTimeToSystemTime(&utcFile, &utc);
    // The zone's rule for this very instant, daylight saving time included.
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !::SystemTimeToFileTime(&local, &localFile)) {
        local = utc;  // no zone to be had: UTC, and an offset that says so
        localFile = utcFile;
    }
    constexpr int64_t kTicksPerMinute = 60LL * 10000000LL;
    const int64_t ahead = static_cast<int64_t>(TicksOf(localFile) - TicksOf(utcFile));
    // Both sides keep the same milliseconds; rounding only guards the sub-millisecond ticks
    // that SYSTEMTIME drops.
    const int64_t minutes =
        (ahead >= 0 ? ahead + kTicksPerMinute / 2 : ahead - kTicksPerMinute / 2) / kTicksPerMinute;

    CLocalClockReading reading{};
    reading.year = local.wYear;
    reading.month = local.wMonth;
    reading.day = local.wDay;
    reading.hour = local.wHour;
    reading.minute = local.wMinute;
    reading.second = local.wSecond;
    reading.millisecond = local.wMilliseconds;
    reading.utcOffsetMinutes = static_cast<int>(minutes);
    reading.utcTicks = TicksOf(utcFile);
    return reading;
}
