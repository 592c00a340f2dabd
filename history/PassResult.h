#pragma once
// One target's outcome as the recorder takes it: the result the history keeps, and what only
// the metrics name besides (its address and port, an HTTPS certificate's end). Portable.
#include "history/HistoryReader.h"

#include <cstdint>
#include <optional>
#include <string>

struct CPassResult {
    CHistoryResult result;
    std::string address;  // UTF-8
    std::string port;     // empty for PING
    // An answered HTTPS target's certificate end (Unix seconds), when the exchange saw it.
    std::optional<int64_t> certificateExpiry;
};

// A pass over the list as it ended.
struct CPassEnd {
    int64_t at = 0;              // Unix seconds
    double durationSeconds = 0;  // from its start
};
