#pragma once
// What the status window, the CSV export and the metrics read of the kept results: one reader
// over the history, whatever keeps it (SQLite in the program, a fake in tests). Portable.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One result as kept: one target of one pass or of the manual check.
struct CHistoryResult {
    int64_t at = 0;      // Unix seconds, UTC
    std::string target;  // the line as listed, UTF-8
    std::string kind;    // "HTTP", "HTTPS", "TCP", "PING"
    bool up = false;
    std::optional<int64_t>
        ms;  // the answering attempt's time; none when not answered, and for PING
    std::optional<std::string> cause;  // why it did not answer (UTF-8 words); none when answered
};

// A target as the status window lists it.
struct CTargetStatus {
    std::string target;  // UTF-8
    std::string kind;
    bool up = false;
    int64_t since = 0;      // when it entered its present state (Unix seconds, UTC)
    int64_t lastCheck = 0;  // its newest result
    std::optional<int64_t> lastMs;
    // The share of its results that were up over the last 24 hours, 7 days and 30 days;
    // none where it has no result in that span.
    std::optional<double> uptime24h, uptime7d, uptime30d;
};

// A time a target did not answer, from its first failed result to the first that answered.
struct COutage {
    int64_t from = 0;
    std::optional<int64_t> to;  // none: still down
    std::string cause;          // UTF-8 words of its first failed result
};

class IHistoryReader {
public:
    virtual ~IHistoryReader() = default;
    // Every target with a result, as of `now`.
    virtual std::vector<CTargetStatus> Statuses(int64_t now) = 0;
    // The results of one target in [from, to), oldest first.
    virtual std::vector<CHistoryResult> Results(const std::string& target, int64_t from,
                                                int64_t to) = 0;
    // The results of the given targets (all when empty) in [from, to), oldest first, one at a
    // time (a year of results does not fit in memory at once on a 32-bit program).
    virtual void ForEachResult(const std::vector<std::string>& targets, int64_t from, int64_t to,
                               const std::function<void(const CHistoryResult&)>& take) = 0;
    // The outages of one target that overlap [from, to), oldest first.
    virtual std::vector<COutage> Outages(const std::string& target, int64_t from, int64_t to) = 0;
};
