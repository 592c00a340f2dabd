// Code page 932 to ISO-2022-JP: the row and cell arithmetic, which characters have a form,
// and the escapes of an encoded line. The decoders' view of every character is checked
// against Python's codecs by mail_message_parse_test.
#include "text/Iso2022Jp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kJis = "\x1B$B";
const std::string kAscii = "\x1B(B";

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (!hex.empty()) hex += ' ';
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// Shift_JIS from a row and cell, the other way round from the code under test.
std::string Cp932FromRowCell(int row, int cell) {
    const int lead = row <= 62 ? (row + 1) / 2 + 0x80 : (row + 1) / 2 + 0xC0;
    int trail = 0;
    if (row % 2 == 1) {
        trail = cell + 0x3F + (cell >= 64 ? 1 : 0);
    } else {
        trail = cell + 0x9E;
    }
    return std::string{static_cast<char>(lead), static_cast<char>(trail)};
}

}  // namespace

TEST(JisRowCellFromCp932, EdgesOfTheLeadAndTrailRanges) {
    struct Case {
        unsigned char lead, trail;
        bool valid;
        int row, cell;
    } cases[] = {
        {0x81, 0x40, true, 1, 1},    // "　"
        {0x81, 0x7E, true, 1, 63},   // "×", last before the gap at 0x7F
        {0x81, 0x80, true, 1, 64},   // "÷", first after it
        {0x81, 0x9E, true, 1, 94},   // "☆", end of the odd row
        {0x81, 0x9F, true, 2, 1},    // "★", start of the even row
        {0x81, 0xFC, true, 2, 94},   // "◯"
        {0x88, 0x9F, true, 16, 1},   // "亜", the first kanji
        {0x9F, 0xFC, true, 62, 94},  // last row below 0xA0
        {0xE0, 0x40, true, 63, 1},   // first row above the half-width katakana
        {0xEA, 0xA4, true, 84, 6},   // "熙", the last JIS X 0208 character
        {0xEF, 0xFC, true, 94, 94},  // the last row there is
        {0xF0, 0x40, false, 0, 0},   // user-defined: beyond row 94
        {0xFC, 0xFC, false, 0, 0},   // IBM extension: beyond row 94
        {0x80, 0x40, false, 0, 0},   // no lead byte
        {0xA0, 0x40, false, 0, 0},  {0xDF, 0x40, false, 0, 0},  // half-width katakana
        {0x81, 0x3F, false, 0, 0},  // trail bytes below 0x40, 0x7F and above 0xFC
        {0x81, 0x7F, false, 0, 0},  {0x81, 0xFD, false, 0, 0},
    };
    for (const Case& c : cases) {
        int row = -1;
        int cell = -1;
        const bool valid = JisRowCellFromCp932(c.lead, c.trail, row, cell);
        EXPECT_EQ(valid, c.valid) << std::hex << int(c.lead) << ' ' << int(c.trail);
        if (valid && c.valid) {
            EXPECT_EQ(row, c.row) << std::hex << int(c.lead) << ' ' << int(c.trail);
            EXPECT_EQ(cell, c.cell) << std::hex << int(c.lead) << ' ' << int(c.trail);
        }
    }
}

TEST(JisRowCellFromCp932, EveryRowAndCellComesFromExactlyOneCode) {
    for (int row = 1; row <= 94; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            const std::string code = Cp932FromRowCell(row, cell);
            int gotRow = 0;
            int gotCell = 0;
            ASSERT_TRUE(JisRowCellFromCp932(static_cast<unsigned char>(code[0]),
                                            static_cast<unsigned char>(code[1]), gotRow, gotCell))
                << Hex(code);
            EXPECT_EQ(gotRow * 100 + gotCell, row * 100 + cell) << Hex(code);
        }
    }
    int codes = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            int row = 0;
            int cell = 0;
            if (JisRowCellFromCp932(static_cast<unsigned char>(lead),
                                    static_cast<unsigned char>(trail), row, cell))
                ++codes;
        }
    }
    EXPECT_EQ(codes, 94 * 94);
}

TEST(Iso2022JpFormAt, EachKindOfCharacterWithItsWidth) {
    struct Case {
        const char* name;
        std::string text;
        Iso2022JpForm form;
        size_t width;
    } cases[] = {
        {"ASCII letter", "A", Iso2022JpForm::Same, 1},
        {"ASCII blank", " ", Iso2022JpForm::Same, 1},
        {"ESC", "\x1B", Iso2022JpForm::None, 1},
        {"SO", "\x0E", Iso2022JpForm::None, 1},
        {"SI", "\x0F", Iso2022JpForm::None, 1},
        {"katakana", "テ", Iso2022JpForm::Same, 2},
        {"full-width blank", "　", Iso2022JpForm::Same, 2},
        {"level 1 kanji", "亜", Iso2022JpForm::Same, 2},
        {"last JIS X 0208 kanji", "熙", Iso2022JpForm::Same, 2},
        {"circle in row 2 cell 94", "\x81\xFC", Iso2022JpForm::Same, 2},
        {"full-width tilde", "\x81\x60", Iso2022JpForm::Alike, 2},
        {"parallel", "\x81\x61", Iso2022JpForm::Alike, 2},
        {"full-width minus", "\x81\x7C", Iso2022JpForm::Alike, 2},
        {"cent", "\x81\x91", Iso2022JpForm::Alike, 2},
        {"pound", "\x81\x92", Iso2022JpForm::Alike, 2},
        {"not", "\x81\xCA", Iso2022JpForm::Alike, 2},
        {"full-width reverse solidus", "\x81\x5F", Iso2022JpForm::Same, 2},
        {"horizontal bar", "\x81\x5C", Iso2022JpForm::Same, 2},
        {"NEC circled one", "\x87\x40", Iso2022JpForm::None, 2},
        {"NEC square meter", "\x87\x70", Iso2022JpForm::None, 2},
        {"NEC-selected IBM kanji", "\xED\x40", Iso2022JpForm::None, 2},
        {"IBM extension kanji", "\xFA\xB1", Iso2022JpForm::None, 2},
        {"user-defined", "\xF0\x40", Iso2022JpForm::None, 2},
        {"last user-defined", "\xF9\xFC", Iso2022JpForm::None, 2},
        {"half-width katakana", "\xB1", Iso2022JpForm::None, 1},
        {"half-width full stop", "\xA1", Iso2022JpForm::None, 1},
        {"unassigned row 2 cell 15", "\x81\xAD", Iso2022JpForm::None, 2},
        {"unassigned row 84 cell 7", "\xEA\xA5", Iso2022JpForm::None, 2},
        {"empty row 9", "\x85\x40", Iso2022JpForm::None, 2},
        {"lone lead byte", "\x82", Iso2022JpForm::None, 1},
        {"lead byte and a blank", "\x82 ", Iso2022JpForm::None, 1},
        {"byte 0x80", "\x80", Iso2022JpForm::None, 1},
        {"byte 0xA0", "\xA0", Iso2022JpForm::None, 1},
        {"byte 0xFD", "\xFD", Iso2022JpForm::None, 1},
    };
    for (const Case& c : cases) {
        size_t width = 0;
        EXPECT_EQ(Iso2022JpFormAt(c.text, 0, width), c.form) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
    }
}

TEST(Iso2022JpFormAt, FindsTheCharactersOfJisX0208AndNoOthers) {
    // JIS X 0208:1997 has 6879 graphic characters; code page 932 codes each of them once in
    // the standard rows.
    int same = 0;
    int alike = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            size_t width = 0;
            const Iso2022JpForm form = Iso2022JpFormAt(code, 0, width);
            if (form == Iso2022JpForm::Same && width == 2) ++same;
            if (form == Iso2022JpForm::Alike) ++alike;
        }
    }
    EXPECT_EQ(same + alike, 6879);
    EXPECT_EQ(alike, 6);
}

TEST(Iso2022JpFormAt, StepsByCharacters) {
    // "ポ" ends in 0x7C and "\" in 0x5C: trail bytes are never taken for ASCII.
    const std::string text =
        "ポ|\x81\x5F"
        "a\xB1";
    const Iso2022JpForm forms[] = {Iso2022JpForm::Same, Iso2022JpForm::Same, Iso2022JpForm::Same,
                                   Iso2022JpForm::Same, Iso2022JpForm::None};
    const size_t widths[] = {2, 1, 2, 1, 1};
    size_t pos = 0;
    for (size_t i = 0; i < 5; ++i) {
        size_t width = 0;
        EXPECT_EQ(Iso2022JpFormAt(text, pos, width), forms[i]) << i;
        EXPECT_EQ(width, widths[i]) << i;
        pos += width;
    }
    EXPECT_EQ(pos, text.size());
}

TEST(Iso2022JpFormOf, TheLeastFormOfAnyCharacter) {
    struct Case {
        std::string text;
        Iso2022JpForm form;
    } cases[] = {
        {"", Iso2022JpForm::Same},
        {"127.0.0.1", Iso2022JpForm::Same},
        {"Server Stop(テスト送信)", Iso2022JpForm::Same},
        {"a\x81\x60"
         "b",
         Iso2022JpForm::Alike},
        {"\x81\x60\xB1", Iso2022JpForm::None},
        {"\xB1\x81\x60", Iso2022JpForm::None},
        {"テスト\x87\x40", Iso2022JpForm::None},
        {"abc\x1B$B", Iso2022JpForm::None},
    };
    for (const Case& c : cases) EXPECT_EQ(Iso2022JpFormOf(c.text), c.form) << Hex(c.text);
}

TEST(Iso2022JpFromCp932, EscapesAroundEveryRunOfJisX0208) {
    struct Case {
        const char* name;
        std::string line;
        std::string encoded;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII stays as it is", "Server Stop(127.0.0.1)", "Server Stop(127.0.0.1)"},
        {"the test button's line", "Server Stop(テスト送信)",
         "Server Stop(" + kJis + "%F%9%HAw?." + kAscii + ")"},
        {"a line ending in kanji returns to ASCII", "送信", kJis + "Aw?." + kAscii},
        {"a line starting in kanji", "送信ok", kJis + "Aw?." + kAscii + "ok"},
        {"mixed, one escape per change", "a漢b字c",
         "a" + kJis + "4A" + kAscii + "b" + kJis + ";z" + kAscii + "c"},
        {"the target line's separators", "HTTP　|　80ポート",
         "HTTP" + kJis + "!!" + kAscii + "|" + kJis + "!!" + kAscii + "80" + kJis + "%]!<%H" +
             kAscii},
        {"alike characters go as their JIS code", "\x81\x60\x81\x7C", kJis + "!A!]" + kAscii},
        {"half-width katakana becomes the geta mark", "\xB1", kJis + "\x22\x2E" + kAscii},
        {"NEC and IBM characters too, each once",
         "\x87\x40\xFA\xB1"
         "x",
         kJis + "\x22\x2E\x22\x2E" + kAscii + "x"},
        {"ESC in the text cannot switch the decoder", "a\x1B(Jb",
         "a" + kJis + "\x22\x2E" + kAscii + "(Jb"},
        {"a lone lead byte at the end", "ab\x82", "ab" + kJis + "\x22\x2E" + kAscii},
        {"a broken pair keeps its second byte", "\x82 x", kJis + "\x22\x2E" + kAscii + " x"},
    };
    for (const Case& c : cases) {
        const std::string encoded = Iso2022JpFromCp932(c.line);
        EXPECT_EQ(Hex(encoded), Hex(c.encoded)) << c.name;
    }
}

TEST(Iso2022JpFromCp932, EveryEncodedLineIsWellFormedAndEndsInAscii) {
    // Every double-byte code, behind an ASCII letter and as a run of two, read back the way a
    // decoder reads: escapes switch the set, JIS X 0208 comes in pairs of 0x21-0x7E.
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead == 0xA0) lead = 0xE0;  // the single-byte range between the lead bytes
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string encoded = Iso2022JpFromCp932("a" + code + code);
            bool inJis = false;
            size_t jisBytes = 0;
            for (size_t pos = 0; pos < encoded.size(); ++pos) {
                const unsigned char byte = static_cast<unsigned char>(encoded[pos]);
                ASSERT_LT(byte, 0x80) << Hex(code);
                ASSERT_NE(byte, '\r') << Hex(code);
                ASSERT_NE(byte, '\n') << Hex(code);
                if (encoded.compare(pos, 3, kJis) == 0 || encoded.compare(pos, 3, kAscii) == 0) {
                    ASSERT_EQ(jisBytes % 2, 0u) << Hex(encoded);
                    inJis = encoded[pos + 1] == '$';
                    pos += 2;
                    continue;
                }
                ASSERT_NE(byte, 0x1B) << Hex(encoded);
                if (inJis) {
                    ASSERT_TRUE(byte >= 0x21 && byte <= 0x7E) << Hex(encoded);
                    ++jisBytes;
                }
            }
            EXPECT_FALSE(inJis) << Hex(code) << ": " << Hex(encoded);
            // The letter, then the two characters: each one JIS pair (its own, or the geta
            // mark; a broken pair gives the mark for its lead byte and its second byte as ASCII).
            EXPECT_EQ(encoded[0], 'a');
            EXPECT_EQ(jisBytes, 4u) << Hex(encoded);
        }
    }
}
