#include "app/StartOptions.h"

namespace {

const char kTraySwitch[] = "/tray";

// Only ASCII letters fold. No lead byte of code page 932 is a letter or '/', so a match is
// always five single-byte characters, never part of a double-byte one.
bool EqualsIgnoringAsciiCase(const std::string& text, const char* word) {
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return i == text.size();
}

}  // namespace

StartOptions ParseStartOptions(const std::vector<std::string>& arguments) {
    StartOptions options;
    for (const std::string& argument : arguments)
        if (EqualsIgnoringAsciiCase(argument, kTraySwitch)) options.inTray = true;
    return options;
}
