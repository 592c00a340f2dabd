/*
 * Decides from the values it is handed: nothing here reads the clock, the state file or the
 * profile itself. The gap and the remaining wait both treat a last pass end that is absent or
 * later than now as unusable. The heartbeat's address is taken apart by hand, and MakeProbeTarget
 * then has the last word on whether it can be reached.
 */
#include "monitor/WatchState.h"

#include <cstdio>

std::set<std::string> DownStillListed(const std::set<std::string>& down,
                                      const std::vector<std::string>& listedLines) {
    std::set<std::string> kept;
    for (const std::string& line : listedLines)
        if (down.count(line)) kept.insert(line);
    return kept;
}

std::optional<CMonitoringGap> FindMonitoringGap(std::optional<int64_t> lastPassEnd, int64_t now,
                                                uint64_t intervalMilliseconds) {
    if (!lastPassEnd || now < *lastPassEnd) return std::nullopt;
    // The interval is cut to whole seconds: 90,500 ms allows 90 + 60 = 150 s, so 150 s is no gap
    // and 151 s is.
    const uint64_t allowed = intervalMilliseconds / 1000 + kGapSlackSeconds;
    if (static_cast<uint64_t>(now - *lastPassEnd) <= allowed) return std::nullopt;
    return CMonitoringGap{*lastPassEnd, now};
}

uint64_t RemainingWait(std::optional<int64_t> lastPassEnd, int64_t now,
                       uint64_t intervalMilliseconds) {
    if (!lastPassEnd || now < *lastPassEnd) return intervalMilliseconds;
    const uint64_t passed = static_cast<uint64_t>(now - *lastPassEnd) * 1000;
    // Compared before subtracting, as the unsigned difference would wrap: of 300,000 ms, 100 s
    // passed leaves 200,000 and 400 s leaves 0.
    return passed >= intervalMilliseconds ? 0 : intervalMilliseconds - passed;
}

std::optional<ProbeTarget> HeartbeatProbeTarget(const std::string& url) {
    std::string lower;
    // Only this copy is lowered; the path keeps its case.
    for (char c : url.substr(0, 8)) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    bool secure = false;
    size_t at = 0;
    if (lower.rfind("https://", 0) == 0) {
        secure = true;
        at = 8;
    } else if (lower.rfind("http://", 0) == 0) {
        at = 7;
    } else {
        return std::nullopt;
    }
    // Unsigned, so that bytes from 0x80 up do not count as negative and get refused.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ') return std::nullopt;
    const size_t slash = url.find('/', at);
    const std::string authority =
        url.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    const std::string path = slash == std::string::npos ? std::string() : url.substr(slash);
    std::string host = authority;
    std::string port = secure ? "443" : "80";
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // Five digits at most keep std::stoi from overflowing and throwing.
        if (port.empty() || port.size() > 5) return std::nullopt;
        for (char c : port)
            if (c < '0' || c > '9') return std::nullopt;
        const int number = std::stoi(port);
        if (number < 1 || number > 65535) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    ProbeTarget target = MakeProbeTarget(host + path, port, secure ? "HTTPS" : "HTTP");
    if (!target.reachable) return std::nullopt;
    target.asProgram = true;
    return target;
}
