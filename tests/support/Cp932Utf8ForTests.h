#pragma once
// Code page 932 to UTF-8 with a whole table, for tests that read the Japanese of a notice:
// the system's (MultiByteToWideChar with code page 932) under Wine, glibc's iconv natively.
// Both refuse a byte that is no character, as the program's conversion does.
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

inline bool TestUtf8FromCp932(const std::string& cp932, std::string& utf8) {
    utf8.clear();
    if (cp932.empty()) return true;
#ifdef _WIN32
    const int wide = ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data(),
                                           static_cast<int>(cp932.size()), nullptr, 0);
    if (wide <= 0) return false;
    std::wstring text(static_cast<size_t>(wide), L'\0');
    ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data(), static_cast<int>(cp932.size()),
                          &text[0], wide);
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    utf8.resize(static_cast<size_t>(length));
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &utf8[0], length, nullptr, nullptr);
    return true;
#else
    iconv_t convert = ::iconv_open("UTF-8", "CP932");
    if (convert == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in = cp932;
    std::string out(cp932.size() * 4 + 4, '\0');
    char* from = &in[0];
    size_t fromLeft = in.size();
    char* to = &out[0];
    size_t toLeft = out.size();
    const size_t done = ::iconv(convert, &from, &fromLeft, &to, &toLeft);
    ::iconv_close(convert);
    if (done == static_cast<size_t>(-1) || fromLeft != 0) return false;
    out.resize(out.size() - toLeft);
    utf8 = out;
    return true;
#endif
}
