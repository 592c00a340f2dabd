#include "monitor/ProbeTarget.h"

#include "monitor/TargetLine.h"
#include "text/DecimalText.h"
#include "text/PlainText.h"

#include <algorithm>

namespace {

constexpr uint16_t kDefaultHttpPort = 80;
constexpr uint16_t kDefaultHttpsPort = 443;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

ProbeTarget MakeProbeTarget(const std::string& address, const std::string& port,
                            const std::string& kind) {
    ProbeTarget target;
    target.secure = kind == kKindHttps;
    const size_t slash = address.find('/');  // 0x2F is never a trail byte
    target.server = address.substr(0, slash);
    // The request target always starts with "/"; an empty object name is the server's root.
    target.object = slash == std::string::npos ? "/" : address.substr(slash);
    const int portNumber = LeadingDecimal(port);
    if (target.server.empty() || portNumber < 0 || portNumber > 65535) return target;
    target.port = static_cast<uint16_t>(portNumber);
    if (target.port == 0) target.port = target.secure ? kDefaultHttpsPort : kDefaultHttpPort;
    target.reachable = true;
    return target;
}

TcpTarget MakeTcpTarget(const std::string& address, const std::string& port) {
    TcpTarget target;
    target.host = address;
    // "[::1]" as in a URL is the address ::1. Only in ASCII text: "]" can be a trail byte.
    const bool ascii = std::all_of(target.host.begin(), target.host.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && target.host.size() > 2 && target.host.front() == '[' && target.host.back() == ']')
        target.host = target.host.substr(1, target.host.size() - 2);
    const int portNumber = LeadingDecimal(port);
    // A path has no meaning for a connection; such a line was not written by the dialog.
    if (target.host.empty() || target.host.find('/') != std::string::npos || portNumber < 1 ||
        portNumber > 65535)
        return target;
    target.port = static_cast<uint16_t>(portNumber);
    target.reachable = true;
    return target;
}

bool ClosingMayReadBody(const std::string& contentLength, const std::string& transferEncoding) {
    const std::string encoding = Trimmed(transferEncoding);
    if (!encoding.empty() && !EqualsIgnoringAsciiCase(encoding, "identity")) return true;
    const std::string length = Trimmed(contentLength);
    if (length.empty()) return false;
    // Only a plain decimal count that is small enough may be read; anything else could be
    // taken for a huge or negative length.
    uint64_t value = 0;
    for (char c : length) {
        if (c < '0' || c > '9') return true;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > kLargestBodyReadOnClose) return true;
    }
    return false;
}
