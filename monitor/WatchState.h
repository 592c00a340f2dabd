#pragma once
// What watching while nobody is at the desk keeps between runs and decides from it: the targets
// reported down, when the last pass ended and whether the program ended by its exit command;
// the gap in watching that follows from them; the heartbeat's address. Portable: the file
// and its format are StateFile.h.
#include "monitor/ProbeTarget.h"
#include "monitor/StateFile.h"
#include "notify/ResultLog.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The lines of `down` that are still on the list: a target removed from it is forgotten.
std::set<std::string> DownStillListed(const std::set<std::string>& down,
                                      const std::vector<std::string>& listedLines);

// A gap in watching: no pass ended from `from` to `to` (seconds since 1970).
struct CMonitoringGap {
    int64_t from = 0;
    int64_t to = 0;
};
// A slack beyond the interval before a missing pass counts as a gap: a pass takes time.
constexpr int64_t kGapSlackSeconds = 60;
// A gap when a pass ended and `now` lies more than the interval plus the slack after it. A clock
// set back (now before the last end) is no gap.
std::optional<CMonitoringGap> FindMonitoringGap(std::optional<int64_t> lastPassEnd, int64_t now,
                                                uint64_t intervalMilliseconds);
// After a resume that found no gap: what is left of the interval since the last pass ended (the
// whole interval when no pass ended yet or the clock went back).
uint64_t RemainingWait(std::optional<int64_t> lastPassEnd, int64_t now,
                       uint64_t intervalMilliseconds);

// The heartbeat's address "http://host[:port][/path]" or "https://..." (scheme in any case):
// where its one GET goes, asked as the program itself (ProbeTarget::asProgram). Nothing for
// any other text, an empty host or a port that is not 1 to 65535.
std::optional<ProbeTarget> HeartbeatProbeTarget(const std::string& url);
