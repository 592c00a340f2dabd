#pragma once
// Inside the program text is code page 932 bytes; Windows calls take UTF-16. Converting here,
// with code page 932 named explicitly, keeps Japanese intact on any Windows locale.
#include <string>

std::wstring WideFromCp932(const std::string& text);
std::string Cp932FromWide(const std::wstring& text);
