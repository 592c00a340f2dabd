#include "monitor/WatchState.h"

#include <cstdio>

namespace {

constexpr char kHeader[] = "TovrelWatchState 1";
constexpr char kEndPrefix[] = "end ";
constexpr char kExitPrefix[] = "exit ";
constexpr char kDownPrefix[] = "down ";
constexpr char kLastLine[] = ".";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Digits alone, at most 18 of them (no overflow), optionally after one "-".
std::optional<int64_t> ReadSeconds(const std::string& text) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) at = 1;
    if (text.size() == at || text.size() - at > 18) return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

std::string FormatWatchState(const CWatchState& state) {
    std::string text = std::string(kHeader) + "\n";
    text += kEndPrefix + (state.lastPassEnd ? std::to_string(*state.lastPassEnd) : "-") + "\n";
    text += kExitPrefix + std::string(state.endedByExit ? "1" : "0") + "\n";
    for (const std::string& line : state.down) text += kDownPrefix + line + "\n";
    return text + kLastLine + "\n";
}

std::optional<CWatchState> ParseWatchState(const std::string& bytes) {
    if (bytes.size() > kMaxWatchStateBytes || bytes.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string::npos) return std::nullopt;  // the last line has its end
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 4 || lines[0] != kHeader || lines.back() != kLastLine) return std::nullopt;
    CWatchState state;
    if (!StartsWith(lines[1], kEndPrefix)) return std::nullopt;
    const std::string end = lines[1].substr(sizeof kEndPrefix - 1);
    if (end != "-") {
        state.lastPassEnd = ReadSeconds(end);
        if (!state.lastPassEnd) return std::nullopt;
    }
    if (lines[2] == "exit 1") {
        state.endedByExit = true;
    } else if (lines[2] == "exit 0") {
        state.endedByExit = false;
    } else {
        return std::nullopt;
    }
    for (size_t i = 3; i + 1 < lines.size(); ++i) {
        if (!StartsWith(lines[i], kDownPrefix) || lines[i].size() == sizeof kDownPrefix - 1)
            return std::nullopt;
        state.down.insert(lines[i].substr(sizeof kDownPrefix - 1));
    }
    return state;
}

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
    const uint64_t allowed = intervalMilliseconds / 1000 + kGapSlackSeconds;
    if (static_cast<uint64_t>(now - *lastPassEnd) <= allowed) return std::nullopt;
    return CMonitoringGap{*lastPassEnd, now};
}

uint64_t RemainingWait(std::optional<int64_t> lastPassEnd, int64_t now,
                       uint64_t intervalMilliseconds) {
    if (!lastPassEnd || now < *lastPassEnd) return intervalMilliseconds;
    const uint64_t passed = static_cast<uint64_t>(now - *lastPassEnd) * 1000;
    return passed >= intervalMilliseconds ? 0 : intervalMilliseconds - passed;
}

std::optional<ProbeTarget> HeartbeatProbeTarget(const std::string& url) {
    std::string lower;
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
