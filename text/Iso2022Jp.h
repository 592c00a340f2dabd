#pragma once
// Code page 932 text as ISO-2022-JP (RFC 1468), the charset of Japanese mail: ASCII, and
// JIS X 0208 between ESC $ B and ESC ( B. Code page 932's double-byte characters of the
// standard rows map to JIS X 0208 by arithmetic; what code page 932 adds to Shift_JIS has no
// form here: the NEC special characters of row 13 (①, Ⅰ, ㈱), the NEC-selected and IBM
// extensions (rows 89-92, lead bytes 0xFA-0xFC), the user-defined area (0xF0-0xF9) and the
// half-width katakana. A mail whose text holds any of them goes as UTF-8 instead
// (mail/MailMessage.h), so that it arrives as it was written.
#include <cstddef>
#include <string>

// How one character of code page 932 text can travel in ISO-2022-JP, best first (a text is
// as good as its least character).
enum class Iso2022JpForm {
    // ASCII other than ESC, SO and SI (which would switch a decoder's state), or a character
    // of JIS X 0208 that decoders turn into the character code page 932 means.
    Same,
    // The same JIS X 0208 character, but decoders give other Unicode than code page 932 does:
    // ～ as 〜, ∥ as ‖, － as −, ￠ as ¢, ￡ as £, ￢ as ¬ (the two vendors' tables differ).
    Alike,
    // No form: the characters named above, ESC, SO, SI, and bytes that are no character.
    None,
};

// The JIS X 0208 row and cell (1 to 94 each) that the double-byte code `lead` `trail` takes in
// Shift_JIS arithmetic; false when the two bytes are no such code or the row lies beyond 94.
// It says nothing about whether JIS X 0208 assigns a character there.
bool JisRowCellFromCp932(unsigned char lead, unsigned char trail, int& row, int& cell);

// The form of the character that starts at `pos` (a character start) and its width in bytes:
// 2 for a double-byte character, 1 for anything else, a lone or broken lead byte included.
Iso2022JpForm Iso2022JpFormAt(const std::string& text, size_t pos, size_t& width);

// The least form of any character of `text`: Same for an empty or all-ASCII text.
Iso2022JpForm Iso2022JpFormOf(const std::string& text);

// One line (no CR, no LF) as ISO-2022-JP. It starts and ends in ASCII: a line that ends
// inside JIS X 0208 is closed with ESC ( B, so each line decodes on its own. Alike
// characters go as their JIS X 0208 code; a character without a form goes as "〓" (the
// geta mark, JIS X 0208 0x222E, the usual sign of a character that could not be sent).
std::string Iso2022JpFromCp932(const std::string& line);
