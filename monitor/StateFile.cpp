/*
 * Converts the watch state to text and back. FormatWatchState writes the header, the end and exit
 * lines, the down lines, the alert lines and a closing "." in that fixed order. ParseWatchState
 * splits the bytes into lines and walks them with one index in the same order, refusing the whole
 * text at the first deviation, so a caller gets a complete state or none. A change to either side
 * needs the same change in the other.
 */
#include "monitor/StateFile.h"

#include <vector>

namespace {

constexpr char kHeader[] = "TovrelWatchState 1";
constexpr char kHeaderWithAlerts[] = "TovrelWatchState 2";
constexpr char kAlertPrefix[] = "alert ";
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
    // A lone "-" has no digits left and is refused like an empty text.
    if (text.size() == at || text.size() - at > 18) return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

// Digits alone, at most 9 of them.
std::optional<uint32_t> ReadCount(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// The target line goes last because it may hold blanks, which the six fields before it never do.
// Down since 1700000000, told, 2 reminders, 3 results, history 5 and not unstable gives "alert
// 1700000000 1 2 3 5 0 " and then the line.
std::string AlertLine(const std::string& line, const CTargetAlert& alert) {
    return kAlertPrefix + (alert.downSince ? std::to_string(*alert.downSince) : "-") + " " +
           (alert.told ? "1" : "0") + " " + std::to_string(alert.reminders) + " " +
           std::to_string(alert.results) + " " + std::to_string(alert.history) + " " +
           (alert.unstable ? "1" : "0") + " " + line;
}

// "alert <since|-> <told> <reminders> <results> <history> <unstable> <line>".
bool ReadAlertLine(const std::string& text, CAlertState& alerts) {
    if (!StartsWith(text, kAlertPrefix)) return false;
    std::string fields[6];
    // sizeof counts the terminating zero: 7 - 1 = 6, the first character after "alert ".
    size_t at = sizeof kAlertPrefix - 1;
    for (std::string& field : fields) {
        const size_t blank = text.find(' ', at);
        if (blank == std::string::npos) return false;
        field = text.substr(at, blank - at);
        at = blank + 1;
    }
    const std::string line = text.substr(at);
    // A second record for the same line is refused rather than letting one silently replace the
    // other.
    if (line.empty() || alerts.count(line)) return false;
    CTargetAlert alert;
    // "-" alone means no time; "-5" is still read as a number.
    if (fields[0] != "-") {
        alert.downSince = ReadSeconds(fields[0]);
        if (!alert.downSince) return false;
    }
    const std::optional<uint32_t> reminders = ReadCount(fields[2]);
    const std::optional<uint32_t> results = ReadCount(fields[3]);
    const std::optional<uint32_t> history = ReadCount(fields[4]);
    // history must fit in its lowest kFlapPasses bits, and results cannot exceed that many passes.
    if ((fields[1] != "0" && fields[1] != "1") || (fields[5] != "0" && fields[5] != "1") ||
        !reminders || !results || !history || *results > kFlapPasses ||
        *history >= (1u << kFlapPasses))
        return false;
    alert.told = fields[1] == "1";
    alert.reminders = *reminders;
    alert.results = *results;
    alert.history = *history;
    alert.unstable = fields[5] == "1";
    // Stored only after every field has passed, so a refused line leaves alerts as it was.
    alerts[line] = alert;
    return true;
}

}  // namespace

std::string FormatWatchState(const CWatchState& state) {
    std::string text = std::string(state.alerts.empty() ? kHeader : kHeaderWithAlerts) + "\n";
    text += kEndPrefix + (state.lastPassEnd ? std::to_string(*state.lastPassEnd) : "-") + "\n";
    text += kExitPrefix + std::string(state.endedByExit ? "1" : "0") + "\n";
    // Target lines are written unescaped and so must hold no LF: the reader would take what
    // follows it for a line of its own.
    for (const std::string& line : state.down) text += kDownPrefix + line + "\n";
    for (const auto& alert : state.alerts) text += AlertLine(alert.first, alert.second) + "\n";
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
    // The shortest valid text has four lines: header, end, exit and ".". A fresh state is written
    // so.
    if (lines.size() < 4 || lines.back() != kLastLine) return std::nullopt;
    const bool withAlerts = lines[0] == kHeaderWithAlerts;
    if (lines[0] != kHeader && !withAlerts) return std::nullopt;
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
    size_t i = 3;
    // i + 1 < lines.size() keeps the closing "." out of both loops. A repeated down line merges
    // into the set, unlike a repeated alert.
    for (; i + 1 < lines.size() && StartsWith(lines[i], kDownPrefix); ++i) {
        if (lines[i].size() == sizeof kDownPrefix - 1) return std::nullopt;
        state.down.insert(lines[i].substr(sizeof kDownPrefix - 1));
    }
    for (; withAlerts && i + 1 < lines.size(); ++i)
        if (!ReadAlertLine(lines[i], state.alerts)) return std::nullopt;
    // Both loops must have stopped exactly at the ".". With one down line there are 5 lines and i
    // ends at 4, which passes; an alert line under a version 1 header stops i early and the text
    // is refused.
    if (i + 1 != lines.size()) return std::nullopt;
    return state;
}
