#include "history/ResultsCsv.h"

#include <cstdio>

namespace {
constexpr size_t kPieceBytes = 64 * 1024;
}  // namespace

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvLocalTimeText(const LocalTime& when) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", when.year, when.month,
                  when.day, when.hour, when.minute, when.second);
    return text;
}

std::string CsvHead() {
    return "\xEF\xBB\xBF"
           "at,target,kind,up,ms,cause\r\n";
}

std::string CsvRow(const CHistoryResult& result, const LocalTime& at) {
    std::string row = CsvLocalTimeText(at);
    row += ',';
    row += CsvField(result.target);
    row += ',';
    row += CsvField(result.kind);
    row += result.up ? ",1," : ",0,";
    if (result.ms) row += std::to_string(*result.ms);
    row += ',';
    if (result.cause) row += CsvField(*result.cause);
    row += "\r\n";
    return row;
}

CCsvExport WriteResultsCsv(IHistoryReader& history, const std::vector<std::string>& targets,
                           int64_t from, int64_t to, const CsvLocalTime& localTime,
                           const CsvSink& sink) {
    CCsvExport outcome;
    std::string piece = CsvHead();
    bool failed = false;
    uint64_t pending = 0;
    history.ForEachResult(targets, from, to, [&](const CHistoryResult& result) {
        // The reader cannot be stopped: once the sink has refused, the rest is passed over.
        if (failed) return;
        piece += CsvRow(result, localTime(result.at));
        ++pending;
        if (piece.size() < kPieceBytes) return;
        if (!sink(piece.data(), piece.size())) {
            failed = true;
            return;
        }
        outcome.rows += pending;
        pending = 0;
        piece.clear();
    });
    if (failed) return outcome;
    if (!piece.empty() && !sink(piece.data(), piece.size())) return outcome;
    outcome.rows += pending;
    outcome.written = true;
    return outcome;
}
