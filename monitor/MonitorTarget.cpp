/*
 * Turns raw target lines into typed targets: each line is split once, its kind decides whether an
 * HTTP probe is prepared, and the strings then move into the result.
 */
#include "monitor/MonitorTarget.h"

#include "monitor/TargetLine.h"

#include <utility>

const char* KindText(TargetKind kind) {
    switch (kind) {
    case TargetKind::kHttp:
        return kKindHttp;
    case TargetKind::kHttps:
        return kKindHttps;
    case TargetKind::kPing:
        return kKindPing;
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::optional<MonitorTarget> ParseMonitorTarget(std::string line) {
    TargetParts parts = SplitTargetLine(line);
    MonitorTarget target;
    if (parts.kind == kKindPing) {
        target.kind = TargetKind::kPing;
    } else if (parts.kind == kKindHttp) {
        target.kind = TargetKind::kHttp;
    } else if (parts.kind == kKindHttps) {
        target.kind = TargetKind::kHttps;
    } else {
        return std::nullopt;
    }
    // PING keeps the default probe. This must precede the moves below, which may empty the address
    // and port read here.
    if (target.kind != TargetKind::kPing)
        target.probe = MakeProbeTarget(parts.address, parts.port, parts.kind);
    target.line = std::move(line);
    target.portText = std::move(parts.port);
    target.address = std::move(parts.address);
    return target;
}

std::vector<MonitorTarget> ParseMonitorTargets(std::vector<std::string> lines) {
    std::vector<MonitorTarget> targets;
    // Skipped lines are moved from too, so no element may be read after its turn.
    for (std::string& line : lines)
        if (std::optional<MonitorTarget> target = ParseMonitorTarget(std::move(line)))
            targets.push_back(std::move(*target));
    return targets;
}
