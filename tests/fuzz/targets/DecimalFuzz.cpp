// The atoi-style decimal reader against the C library's own reading, saturated to int; and
// the SMTP port taken from it.
#include "mail/SendMail.h"
#include "text/DecimalText.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int value = LeadingDecimal(text);

    // strtoll stops at the NUL, as a C buffer would; it saturates at its own range.
    long long reference = std::strtoll(text.c_str(), nullptr, 10);
    if (reference > INT_MAX) reference = INT_MAX;
    if (reference < INT_MIN) reference = INT_MIN;
    FUZZ_CHECK(value == reference);

    FUZZ_CHECK(SmtpPortFromText(text) == static_cast<uint16_t>(static_cast<unsigned>(value)));
    return 0;
}
