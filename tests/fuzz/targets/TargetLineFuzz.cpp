// The target line: reading any line back, building one from any fields, the address rule.
#include "monitor/TargetLine.h"
#include "text/Cp932.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A port text that reads back as itself: whole characters, none of them "ポ".
bool PortReadsBack(const std::string& port) {
    size_t i = 0;
    while (i < port.size()) {
        if (IsCp932LeadByte(static_cast<unsigned char>(port[i]))) {
            if (i + 1 >= port.size()) return false;
            if (port[i] == '\x83' && port[i + 1] == '\x7C') return false;
            i += 2;
        } else {
            ++i;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int kindChoice = input.ConsumeIntegralInRange<int>(0, 4);
    const std::string port = input.ConsumeRandomLengthString(64);
    const std::string address = input.ConsumeRandomLengthString(256);
    const std::string line = input.ConsumeRemainingBytesAsString();

    // Any line: what comes out is taken from the line, never from beyond it.
    const TargetParts any = SplitTargetLine(line);
    FUZZ_CHECK(line.compare(0, any.kind.size(), any.kind) == 0);
    FUZZ_CHECK(EndsWith(line, any.address));
    FUZZ_CHECK(any.port.empty() || line.find(any.port) != std::string::npos);
    if (any.kind == kKindPing) FUZZ_CHECK(any.port.empty());

    // A line the program builds reads back as the fields it was built from.
    const char* kinds[] = {kKindHttp, kKindHttps, kKindPing, kKindTcp, ""};
    const std::string kind = kinds[kindChoice];
    if (!kind.empty()) {
        const TargetParts back = SplitTargetLine(BuildTargetLine(kind, port, address));
        FUZZ_CHECK(back.kind == kind);
        if (kind == kKindPing) {
            FUZZ_CHECK(back.port.empty());
            FUZZ_CHECK(back.address == address);
        } else if (PortReadsBack(port)) {
            // A port holding "ポ" or ending in half a character is cut differently.
            FUZZ_CHECK(back.port == port);
            FUZZ_CHECK(back.address == address);
        }
    }

    // The stored address: one "://" prefix and one trailing "/" at most are gone.
    const std::string stored = NormaliseTargetAddress(address);
    FUZZ_CHECK(stored.size() <= address.size());
    FUZZ_CHECK(address.find(stored) != std::string::npos);
    const size_t scheme = FindCp932(address, "://");
    const std::string rest =
        scheme != std::string::npos && scheme > 0 ? address.substr(scheme + 3) : address;
    FUZZ_CHECK(stored == rest || stored + "/" == rest);
    return 0;
}
