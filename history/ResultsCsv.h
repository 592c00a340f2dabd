#pragma once
// The kept results as a CSV file that Excel opens as it is, in Japanese too: UTF-8 with a byte
// order mark, CR LF line ends, fields quoted as RFC 4180 says, the header
// `at,target,kind,up,ms,cause` and one row per result, `at` as local `yyyy/mm/dd hh:mm:ss`.
// Rows are written as the reader hands them over, one at a time: a year of results is never
// held at once. Portable; the file itself is the caller's (a sink).
#include "history/HistoryReader.h"
#include "notify/ResultLog.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The moment `at` (Unix seconds, UTC) in the user's local time.
using CsvLocalTime = std::function<LocalTime(int64_t at)>;
// Takes the next bytes of the file; false when they could not be written.
using CsvSink = std::function<bool(const char* bytes, size_t size)>;

// One field: as it is, or in double quotes with its quotes doubled when it holds a comma, a
// quote, a CR or an LF.
std::string CsvField(const std::string& text);
// "yyyy/mm/dd hh:mm:ss".
std::string CsvLocalTimeText(const LocalTime& when);
// The byte order mark and the header line.
std::string CsvHead();
// One result's row with its CR LF.
std::string CsvRow(const CHistoryResult& result, const LocalTime& at);

struct CCsvExport {
    bool written = false;  // every byte went to the sink
    uint64_t rows = 0;     // results written
};

// Writes the head and the results of `targets` (all when empty) in [from, to), oldest first,
// through `sink`, in pieces of about 64 KiB. Stops at the first piece the sink refuses.
CCsvExport WriteResultsCsv(IHistoryReader& history, const std::vector<std::string>& targets,
                           int64_t from, int64_t to, const CsvLocalTime& localTime,
                           const CsvSink& sink);
