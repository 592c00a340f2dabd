#pragma once
// Inside the program text is code page 932 bytes; Windows calls take UTF-16. Converting here,
// with code page 932 named explicitly, keeps Japanese intact on any Windows locale.
#include <string>

std::wstring WideFromCp932(const std::string& text);
std::string Cp932FromWide(const std::wstring& text);
// The same, but a character that code page 932 holds only as a look-alike ("é" as "e") or not
// at all ("?") becomes "〓" (0x81 0xAC) rather than a byte that passes for another character:
// for text where such a stand-in would change what it names, as in a mail address.
std::string Cp932FromWideExactly(const std::wstring& text);
