#pragma once
// A header field whose value is Japanese text, as RFC 2047 encoded-words: the B encoding of
// ISO-2022-JP where every character has its JIS X 0208 form (the convention of Japanese
// mail), of UTF-8 where one has not and the conversion is there. The field is folded between
// words: each encoded-word is at most 75 characters and each line at most 76 (RFC 2047 2.),
// so every line stays within RFC 5322's 78. Portable.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Code page 932 text as UTF-8; false when it cannot be converted.
using Cp932ToUtf8 = std::function<bool(const std::string& cp932, std::string& utf8)>;

// The longest encoded-word (RFC 2047 2.) and the longest line of a field that holds one.
constexpr size_t kMaxEncodedWord = 75;
constexpr size_t kMaxEncodedLine = 76;

// The lines of the field `name` ("Subject") with the code page 932 value `value`: the first
// "Subject: …", the others starting with a blank (a folded field). A printable ASCII value
// that fits one line goes as it is; anything else as encoded-words, with control bytes as
// blanks. Without `toUtf8` (or when it fails) a character that JIS X 0208 lacks goes as "〓".
std::vector<std::string> EncodedHeaderLines(const std::string& name, const std::string& value,
                                            const Cp932ToUtf8& toUtf8);
