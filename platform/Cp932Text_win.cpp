/*
 * Converts text between code page 932 and UTF-16 by asking Windows for the length first and then
 * filling a string of that size. The exact variant is built on the other two, sending each
 * character out and back.
 */
#include "platform/Cp932Text_win.h"

#include <windows.h>

namespace {
const UINT kCodePage932 = 932;
}

std::wstring WideFromCp932(const std::string& text) {
    // The system call rejects a length of zero, so empty text is answered here.
    if (text.empty()) return std::wstring();
    int length = MultiByteToWideChar(kCodePage932, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0);
    // A failed conversion also returns an empty string, so the caller cannot tell it from empty
    // input.
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(kCodePage932, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                        length);
    return wide;
}

std::string Cp932FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    int length = WideCharToMultiByte(kCodePage932, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(kCodePage932, 0, text.data(), static_cast<int>(text.size()), &narrow[0],
                        length, nullptr, nullptr);
    return narrow;
}

std::string Cp932FromWideExactly(const std::wstring& text) {
    static const char kGeta[] = "\x81\xAC";
    std::string narrow;
    for (wchar_t c : text) {
        if (c < 0x80) {
            narrow += static_cast<char>(c);
            continue;
        }
        // One character at a time, kept only when it comes back as itself. Half of a
        // surrogate pair never does: a character beyond the basic plane is a stand-in too.
        const std::wstring one(1, c);
        const std::string bytes = Cp932FromWide(one);
        narrow += !bytes.empty() && WideFromCp932(bytes) == one ? bytes : kGeta;
    }
    return narrow;
}
