#include "text/Cp932.h"

bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

size_t FindCp932(const std::string& text, const std::string& what, size_t from) {
    if (what.empty()) return from <= text.size() ? from : std::string::npos;
    size_t pos = from;
    while (pos < text.size()) {
        if (text.compare(pos, what.size(), what) == 0) return pos;
        // A lead byte at the very end has no trail; stepping past the end just ends the walk.
        pos += IsCp932LeadByte(static_cast<unsigned char>(text[pos])) ? 2 : 1;
    }
    return std::string::npos;
}
