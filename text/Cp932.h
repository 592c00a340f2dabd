#pragma once
// Stepping through code page 932 (Shift_JIS) text by characters, with the code page's own
// lead-byte rule, never the machine's ANSI code page. A trail byte may equal an ASCII byte
// ("ポ" is 0x83 0x7C, and 0x7C is "|"), so every search in such text steps by characters.
#include <cstddef>
#include <string>

// True for the bytes that begin a double-byte character: 0x81-0x9F and 0xE0-0xFC.
bool IsCp932LeadByte(unsigned char byte);

// Byte offset of the first character at or after `from` where `what` begins; only character
// starts are candidates. std::string::npos when there is none. `from` must be a character start.
size_t FindCp932(const std::string& text, const std::string& what, size_t from = 0);
