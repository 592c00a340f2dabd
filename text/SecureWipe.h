#pragma once
// Overwriting what held a secret (a password, its Base64 form, a line that carried one)
// before its memory goes back. The Windows build wipes with SecureZeroMemory
// (platform/SecureWipe_win.h); the native build, which has no such call, with a loop through
// a volatile pointer, which the compiler may not leave out either.
#include <cstddef>
#include <string>

void WipeBytes(void* bytes, size_t size);

// The whole storage of `text`, past its end as well (a short string moved elsewhere leaves
// its bytes behind there), then empties it.
void WipeText(std::string& text);

// Appends to a text that holds a secret, or will: when it must grow, it moves to a buffer
// twice as large and the one it leaves is wiped before it goes back, which a plain append
// would hand back to the heap with the secret in it.
void AppendToSecret(std::string& text, const char* bytes, size_t size);

// Wipes a text on every way out of a scope.
class CWipeOnExit {
public:
    explicit CWipeOnExit(std::string& text) : m_text(text) {}
    ~CWipeOnExit() { WipeText(m_text); }
    CWipeOnExit(const CWipeOnExit&) = delete;
    CWipeOnExit& operator=(const CWipeOnExit&) = delete;

private:
    std::string& m_text;
};
