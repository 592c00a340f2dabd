#include "mail/EncodedWord.h"

#include "mail/SmtpMessage.h"
#include "text/Iso2022Jp.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kMaxPlainLine = 78;  // RFC 5322 2.1.1

std::string Blanked(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

bool PlainAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    // A value that looks like an encoded-word would be read as one.
    return text.find("=?") == std::string::npos;
}

// The text split into its characters: the bytes each one takes.
std::vector<std::string> Characters(const std::string& text, bool utf8) {
    std::vector<std::string> characters;
    for (size_t pos = 0; pos < text.size();) {
        size_t width = 1;
        if (utf8) {
            while (pos + width < text.size() &&
                   (static_cast<unsigned char>(text[pos + width]) & 0xC0) == 0x80)
                ++width;
        } else {
            Iso2022JpFormAt(text, pos, width);
            if (pos + width > text.size()) width = text.size() - pos;
        }
        characters.push_back(text.substr(pos, width));
        pos += width;
    }
    return characters;
}

// The words of the value: each holds whole characters (RFC 2047 5. (3)) and, for ISO-2022-JP,
// starts and ends in ASCII, so that each decodes on its own.
std::vector<std::string> EncodedWords(const std::string& text, bool utf8, size_t firstRoom) {
    const std::string open = utf8 ? "=?UTF-8?B?" : "=?ISO-2022-JP?B?";
    const auto word = [&](const std::string& chunk) {
        return open + EncodeBase64(utf8 ? chunk : Iso2022JpFromCp932(chunk)) + "?=";
    };
    std::vector<std::string> words;
    std::string chunk, last;
    for (const std::string& character : Characters(text, utf8)) {
        const size_t room = words.empty() ? firstRoom : kMaxEncodedWord;
        std::string longer = word(chunk + character);
        if (!chunk.empty() && longer.size() > room) {
            words.push_back(last);
            chunk.clear();
            longer = word(character);
        }
        chunk += character;
        last = std::move(longer);
    }
    if (!chunk.empty()) words.push_back(last);
    return words;
}

}  // namespace

std::vector<std::string> EncodedHeaderLines(const std::string& name, const std::string& value,
                                            const Cp932ToUtf8& toUtf8) {
    const std::string head = name + ": ";
    const std::string text = Blanked(value);
    if (PlainAscii(text) && head.size() + text.size() <= kMaxPlainLine) return {head + text};
    std::string utf8;
    const bool useUtf8 =
        Iso2022JpFormOf(text) != Iso2022JpForm::Same && toUtf8 && toUtf8(text, utf8);
    const size_t firstRoom = head.size() < kMaxEncodedLine
                                 ? std::min(kMaxEncodedWord, kMaxEncodedLine - head.size())
                                 : 0;
    std::vector<std::string> lines;
    for (const std::string& word : EncodedWords(useUtf8 ? utf8 : text, useUtf8, firstRoom))
        lines.push_back(lines.empty() ? head + word : " " + word);
    if (lines.empty()) lines.push_back(head);
    return lines;
}
