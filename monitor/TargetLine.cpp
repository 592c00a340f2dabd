#include "monitor/TargetLine.h"

#include "text/Cp932.h"

const char kKindHttp[] = "HTTP";
const char kKindHttps[] = "HTTPS";
const char kKindPing[] = "PING";
const char kKindTcp[] = "TCP";
const char kFieldSeparator[] = "\x81\x40|\x81\x40";
const char kPortSuffix[] = "\x83\x7C\x81\x5B\x83\x67\x81\x40|\x81\x40";

namespace {

const char kBar[] = "|";
const char kPo[] = "\x83\x7C";  // "ポ"; its trail byte is the bar

// The text from `pos` to the end, empty when `pos` lies beyond it.
std::string Rest(const std::string& text, size_t pos) {
    return pos < text.size() ? text.substr(pos) : std::string();
}

}  // namespace

std::string NormaliseTargetAddress(const std::string& text) {
    std::string address = text;
    const size_t scheme = FindCp932(address, "://");
    if (scheme != std::string::npos && scheme > 0) address.erase(0, scheme + 3);
    // 0x2F is never a trail byte, so a final "/" byte is a whole character.
    if (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

std::string BuildTargetLine(const std::string& kind, const std::string& port,
                            const std::string& address) {
    if (kind == kKindPing) return kind + kFieldSeparator + address;
    return kind + kFieldSeparator + port + kPortSuffix + address;
}

TargetParts SplitTargetLine(const std::string& line) {
    TargetParts parts;
    const size_t p1 = FindCp932(line, kBar);
    if (p1 == std::string::npos) return parts;
    // The kind stands before the ideographic space that precedes the bar.
    parts.kind = line.substr(0, p1 >= 2 ? p1 - 2 : 0);
    if (parts.kind == kKindPing) {
        parts.address = Rest(line, p1 + 3);
    } else if (parts.kind == kKindHttp || parts.kind == kKindHttps || parts.kind == kKindTcp) {
        const size_t q = FindCp932(line, kPo, p1 + 1);
        if (q == std::string::npos) {
            // No "ポート": everything behind the separator is the port text, no address.
            parts.port = Rest(line, p1 + 3);
            return parts;
        }
        if (q > p1 + 3) parts.port = line.substr(p1 + 3, q - p1 - 3);
        const size_t p2 = FindCp932(line, kBar, q + 2);
        if (p2 != std::string::npos) parts.address = Rest(line, p2 + 3);
    }
    return parts;
}
