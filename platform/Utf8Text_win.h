#pragma once
// UTF-8 at the boundary of what keeps text in it (the history's database, its files): to and
// from UTF-16 for Windows calls, and from the program's code page 932.
#include <string>

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
std::string Utf8FromCp932(const std::string& text);
std::string Cp932FromUtf8(const std::string& text);
