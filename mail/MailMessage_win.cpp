#include "mail/MailMessage_win.h"

#include "platform/Cp932Text_win.h"
#include "platform/LocalClock_win.h"
#include "platform/SystemRandom_win.h"

#include <windows.h>

#include <atomic>

namespace {

CMailTime MailTimeOf(const CLocalClockReading& clock) {
    CMailTime time;
    time.year = clock.year;
    time.month = clock.month;
    time.day = clock.day;
    time.hour = clock.hour;
    time.minute = clock.minute;
    time.second = clock.second;
    time.utcOffsetMinutes = clock.utcOffsetMinutes;
    return time;
}

// The mails of one process are numbered, so that two written in the same clock step (the
// worker and the manual check at once, or the test button's accounts one after another
// within one step of the clock) never share an identifier, whatever the random bits do.
// The one count of the process: it lives here alone and is reached only through this.
uint32_t NextMailNumber() {
    static std::atomic<uint32_t> count{0};
    return count.fetch_add(1, std::memory_order_relaxed);
}

uint64_t RandomBits() {
    uint64_t bits = 0;
    if (SystemRandomBytes(&bits, sizeof bits)) return bits;
    // No generator: what keeps processes and threads apart at least.
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(::GetCurrentProcessId()) << 32 ^ ::GetCurrentThreadId() ^
           static_cast<uint64_t>(counter.QuadPart) << 16;
}

}  // namespace

CMailTime LocalMailTimeNow() { return MailTimeOf(ReadLocalClock()); }

CMailStamp MailStampNow() {
    const CLocalClockReading clock = ReadLocalClock();
    CMailStamp stamp;
    stamp.date = MailTimeOf(clock);
    stamp.idTime = clock.utcTicks;
    stamp.idCounter = NextMailNumber();
    stamp.idRandom = RandomBits();
    return stamp;
}

bool Utf8FromCp932(const std::string& cp932, std::string& utf8) {
    utf8.clear();
    if (cp932.empty()) return true;
    const std::wstring wide = WideFromCp932(cp932);
    if (wide.empty()) return false;
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    utf8.resize(static_cast<size_t>(length));
    return ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0],
                                 length, nullptr, nullptr) == length;
}
