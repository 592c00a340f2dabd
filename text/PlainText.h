#pragma once
// Small rules for byte text that several rooms read: where a C string would end, and ASCII
// words compared without regard to letter case.
#include <string>

// `text` up to its first NUL, as it would end in a C buffer.
std::string UpToNul(std::string text);

// Whether `text` is the ASCII `word` with its letters in either case: "starttls" and
// "StartTLS" are "STARTTLS". A text with any byte outside ASCII is never such a word.
bool EqualsIgnoringAsciiCase(const std::string& text, const char* word);
