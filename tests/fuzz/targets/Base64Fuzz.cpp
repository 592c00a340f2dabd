// Base64 of the SMTP login: decoded again it gives back every byte, in the RFC 4648
// alphabet with "=" padding and nothing else.
#include "mail/SendMail.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <cstdlib>
#include <string>

namespace {

// Encodes each input with CSendMail::EncodeBase64, checks the length, then decodes it here and
// compares. ValueOf gives a character's six-bit value or -1, which Decode rejects before any
// shifting.
int ValueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Indexes four characters per round with no bounds test, so the length must be a multiple of 4;
// the caller checks that first.
std::string Decode(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 4) {
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=') {
                FUZZ_CHECK(i + 4 == text.size() && j >= 2);  // padding only at the very end
                values[j] = 0;
                ++padding;
            } else {
                FUZZ_CHECK(padding == 0);
                values[j] = ValueOf(c);
                FUZZ_CHECK(values[j] >= 0);
            }
        }
        const unsigned group = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
        bytes += static_cast<char>(group >> 16 & 0xFF);
        // Each "=" drops one byte: "TQ==" gives 19 << 18 | 16 << 12 = 0x4D0000, so only 0x4D is
        // kept.
        if (padding < 2) bytes += static_cast<char>(group >> 8 & 0xFF);
        if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string encoded = CSendMail::EncodeBase64(input);
    // Rounds up to whole groups: 4 bytes need 6 / 3 * 4 = 8 characters, empty input none.
    FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4);
    FUZZ_CHECK(Decode(encoded) == input);
    return 0;
}
