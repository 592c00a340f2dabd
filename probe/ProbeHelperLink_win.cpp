/*
 * Writes a link's four handles and idle time as a command line and reads them back. The writer
 * puts a check number over the five values at the end. The reader walks one pointer through the
 * line, demands the exact layout, recomputes the check and fills in the link only after the last
 * test, so a refused line leaves it untouched.
 */
#include "probe/ProbeHelperLink_win.h"

#include <cstdint>
#include <cwchar>

namespace {

const wchar_t kHelperSwitch[] = L"/TovrelProbeHelper";
constexpr int kNumbers = 6;  // four handles, the idle time, the check

// FNV-1a over the five values, from a start of our own: a set of numbers typed by chance
// does not carry it.
uint32_t CheckNumber(const uint32_t (&values)[kNumbers - 1]) {
    uint32_t hash = 0x811C9DC5u ^ 0x54766C50u;  // "TvlP"
    for (uint32_t value : values) {
        // Low byte first: 0x1234 feeds in 0x34, 0x12, 0, 0.
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (value >> shift) & 0xFFu;
            hash *= 0x01000193u;
        }
    }
    return hash;
}

uint32_t HandleValue(HANDLE handle) {
    return static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(handle));
}

// Zero-extends, so a 64-bit build gets back a real handle, but not a negative pseudo-handle such
// as GetCurrentProcess gives.
HANDLE HandleFrom(uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(value)); }

// One decimal number without a sign or a needless leading zero, up to 0xFFFFFFFF.
bool ReadNumber(const wchar_t*& at, uint32_t& value) {
    if (*at < L'0' || *at > L'9') return false;
    // A lone 0 passes, 07 does not: each value has one spelling.
    if (*at == L'0' && at[1] >= L'0' && at[1] <= L'9') return false;
    uint64_t number = 0;
    while (*at >= L'0' && *at <= L'9') {
        number = number * 10 + static_cast<uint64_t>(*at - L'0');
        // Tested at each digit, so the 64-bit sum cannot wrap: 4294967296 stops at its tenth
        // digit.
        if (number > 0xFFFFFFFFull) return false;
        ++at;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

std::wstring ProbeHelperCommandLine(const std::wstring& program, const CProbeHelperLink& link) {
    const uint32_t values[kNumbers - 1] = {HandleValue(link.mapping), HandleValue(link.go),
                                           HandleValue(link.done), HandleValue(link.prober),
                                           link.idleMs};
    std::wstring line = L"\"" + program + L"\" " + kHelperSwitch;
    for (uint32_t value : values) line += L" " + std::to_wstring(value);
    line += L" " + std::to_wstring(CheckNumber(values));
    return line;
}

bool ReadProbeHelperCommandLine(const wchar_t* commandLine, CProbeHelperLink& link) {
    if (!commandLine || *commandLine != L'"') return false;
    const wchar_t* at = std::wcschr(commandLine + 1, L'"');
    if (!at) return false;
    ++at;
    const size_t switchLength = std::wcslen(kHelperSwitch);
    if (*at++ != L' ' || std::wcsncmp(at, kHelperSwitch, switchLength) != 0) return false;
    at += switchLength;
    uint32_t numbers[kNumbers] = {};
    // At the line's end the blank test fails before ReadNumber is called, so nothing past the
    // terminating zero is read.
    for (uint32_t& number : numbers)
        if (*at++ != L' ' || !ReadNumber(at, number)) return false;
    if (*at != L'\0') return false;
    uint32_t values[kNumbers - 1];
    for (int i = 0; i < kNumbers - 1; ++i) values[i] = numbers[i];
    if (numbers[kNumbers - 1] != CheckNumber(values)) return false;
    link.mapping = HandleFrom(numbers[0]);
    link.go = HandleFrom(numbers[1]);
    link.done = HandleFrom(numbers[2]);
    link.prober = HandleFrom(numbers[3]);
    link.idleMs = numbers[4];
    return true;
}
