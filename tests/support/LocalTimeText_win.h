#pragma once
// The local time as a failure mail's body tells it, "2026/12/24 20:31:05", read from the
// system's clock: the bounds a test puts around the time a program wrote into its mail.
#include <windows.h>

#include <cstdio>
#include <string>

inline std::string LocalTimeText() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    return text;
}
