#include "text/Iso2022Jp.h"

#include "text/Cp932.h"

namespace {

const char kEnterJis[] = "\x1B$B";
const char kEnterAscii[] = "\x1B(B";
const unsigned char kGeta[2] = {0x22, 0x2E};

struct CCellRange {
    int first, last;
};

// The cells that JIS X 0208 assigns in its rows of symbols and letters (1 to 8) and in the
// two rows where a kanji level ends (47 and 84); rows 16 to 83 are full otherwise, and the
// rows between (9 to 15, 85 to 94) hold nothing. Code page 932 puts its own characters into
// some of the empty rows, which is why they have no form.
struct CRowCells {
    int row;
    CCellRange ranges[6];  // unused ones are {0, 0}
};
const CRowCells kPartialRows[] = {
    {2, {{1, 14}, {26, 33}, {42, 48}, {60, 74}, {82, 89}, {94, 94}}},
    {3, {{16, 25}, {33, 58}, {65, 90}}},
    {4, {{1, 83}}},
    {5, {{1, 86}}},
    {6, {{1, 24}, {33, 56}}},
    {7, {{1, 33}, {49, 81}}},
    {8, {{1, 32}}},
    {47, {{1, 51}}},
    {84, {{1, 6}}},
};

bool IsAssignedInJis0208(int row, int cell) {
    if (row == 1) return true;
    for (const CRowCells& partial : kPartialRows) {
        if (partial.row != row) continue;
        for (const CCellRange& range : partial.ranges)
            if (range.first != 0 && cell >= range.first && cell <= range.last) return true;
        return false;
    }
    return row >= 16 && row <= 83;
}

// The six characters for which Microsoft's table of code page 932 and the JIS table of
// ISO-2022-JP give different Unicode, as row and cell.
bool IsAlike(int row, int cell) {
    return (row == 1 && (cell == 33 || cell == 34 || cell == 61 || cell == 81 || cell == 82)) ||
           (row == 2 && cell == 44);
}

bool IsCp932TrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

bool SwitchesDecoderState(unsigned char byte) {
    return byte == 0x1B || byte == 0x0E || byte == 0x0F;
}

// The form and, for a JIS X 0208 character, its two 7-bit bytes.
Iso2022JpForm FormAt(const std::string& text, size_t pos, size_t& width, unsigned char jis[2]) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    width = 1;
    if (byte < 0x80) return SwitchesDecoderState(byte) ? Iso2022JpForm::None : Iso2022JpForm::Same;
    if (!IsCp932LeadByte(byte) || pos + 1 >= text.size()) return Iso2022JpForm::None;
    const unsigned char trail = static_cast<unsigned char>(text[pos + 1]);
    // A broken pair is one byte that is no character; the next one stands on its own.
    if (!IsCp932TrailByte(trail)) return Iso2022JpForm::None;
    width = 2;
    int row = 0;
    int cell = 0;
    if (!JisRowCellFromCp932(byte, trail, row, cell) || !IsAssignedInJis0208(row, cell))
        return Iso2022JpForm::None;
    jis[0] = static_cast<unsigned char>(row + 0x20);
    jis[1] = static_cast<unsigned char>(cell + 0x20);
    return IsAlike(row, cell) ? Iso2022JpForm::Alike : Iso2022JpForm::Same;
}

}  // namespace

bool JisRowCellFromCp932(unsigned char lead, unsigned char trail, int& row, int& cell) {
    int firstRow = 0;  // the odd row of the pair that a lead byte covers
    if (lead >= 0x81 && lead <= 0x9F) {
        firstRow = (lead - 0x81) * 2 + 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        firstRow = (lead - 0xC1) * 2 + 1;
    } else {
        return false;  // 0xF0 and above lie beyond row 94
    }
    if (trail >= 0x40 && trail <= 0x7E) {
        row = firstRow;
        cell = trail - 0x3F;
    } else if (trail >= 0x80 && trail <= 0x9E) {
        row = firstRow;
        cell = trail - 0x40;
    } else if (trail >= 0x9F && trail <= 0xFC) {
        row = firstRow + 1;
        cell = trail - 0x9E;
    } else {
        return false;
    }
    return true;
}

Iso2022JpForm Iso2022JpFormAt(const std::string& text, size_t pos, size_t& width) {
    unsigned char jis[2];
    return FormAt(text, pos, width, jis);
}

Iso2022JpForm Iso2022JpFormOf(const std::string& text) {
    Iso2022JpForm least = Iso2022JpForm::Same;
    size_t width = 1;
    for (size_t pos = 0; pos < text.size(); pos += width) {
        const Iso2022JpForm form = Iso2022JpFormAt(text, pos, width);
        if (form == Iso2022JpForm::None) return form;
        if (form == Iso2022JpForm::Alike) least = form;
    }
    return least;
}

std::string Iso2022JpFromCp932(const std::string& line) {
    std::string encoded;
    encoded.reserve(line.size() + 8);
    bool inJis = false;
    size_t width = 1;
    for (size_t pos = 0; pos < line.size(); pos += width) {
        unsigned char jis[2] = {kGeta[0], kGeta[1]};
        const Iso2022JpForm form = FormAt(line, pos, width, jis);
        const bool ascii = form == Iso2022JpForm::Same && width == 1;
        if (ascii) {
            if (inJis) encoded += kEnterAscii;
            inJis = false;
            encoded += line[pos];
            continue;
        }
        if (!inJis) encoded += kEnterJis;
        inJis = true;
        encoded += static_cast<char>(jis[0]);
        encoded += static_cast<char>(jis[1]);
    }
    if (inJis) encoded += kEnterAscii;
    return encoded;
}
