/*
 * Cuts byte text at its first NUL and compares words by folding only A-Z, independent of locale.
 */
#include "text/PlainText.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string UpToNul(std::string text) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

bool EqualsIgnoringAsciiCase(const std::string& text, const char* word) {
    size_t i = 0;
    for (; i < text.size() && word[i] != '\0'; ++i) {
        if (AsciiLower(text[i]) != AsciiLower(word[i])) return false;
    }
    // Both must end together: "STARTTL" stops at 7 with 'L' left in the word.
    return i == text.size() && word[i] == '\0';
}
