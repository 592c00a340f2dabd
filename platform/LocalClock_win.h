#pragma once
// The clock read once: the local date and time and, from the same instant, how far local
// time is ahead of UTC, so that the two always agree (a change to or from daylight saving
// time between two separate calls cannot split them).
#include <cstdint>

struct CLocalClockReading {
    int year, month, day, hour, minute, second, millisecond;  // local, month 1-12
    int utcOffsetMinutes;                                     // local minus UTC: +540 in Japan
    uint64_t utcTicks;  // the same instant in UTC, 100 ns since 1601 (a FILETIME)
};

CLocalClockReading ReadLocalClock();
// The same for a given instant (100 ns since 1601 in UTC), by the zone's rule for that instant.
CLocalClockReading LocalClockAt(uint64_t utcTicks);
